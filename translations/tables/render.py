"""Texts of the renderer: the demo chrome's menu-bar strip. The GIF captions are shown as they
stand in every language and are not here."""

# key: (simplified Chinese, Japanese, Korean)
TEXTS = {
    # The strip's clock: a fixed time, written the same way in every language.
    "9:41": ("9:41", "9:41", "9:41"),
    "%lld": ("%lld", "%lld", "%lld"),
    "TaviTrelvo, %lld agents": (
        "TaviTrelvo，%lld 个代理",
        "TaviTrelvo、エージェント %lld 件",
        "TaviTrelvo, 에이전트 %lld개",
    ),
}
