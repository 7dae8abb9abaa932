"""Texts of the tray application: the tray icon."""

# Texts about a count ("%n"): key (the English plural): (English singular, simplified Chinese,
# Japanese, Korean)
COUNTS = {
    "TaviTrelvo, %n agents": (
        "TaviTrelvo, %n agent",
        "TaviTrelvo，%n 个代理",
        "TaviTrelvo、エージェント %n 件",
        "TaviTrelvo, 에이전트 %n개",
    ),
}
