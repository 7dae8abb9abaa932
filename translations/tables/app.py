"""Texts of the tray application: the tray icon."""

# key: (simplified Chinese, Japanese, Korean)
TEXTS = {
    "TaviTrelvo, %lld agents": (
        "TaviTrelvo，%lld 个代理",
        "TaviTrelvo、エージェント %lld 件",
        "TaviTrelvo, 에이전트 %lld개",
    ),
}
