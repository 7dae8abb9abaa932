"""Texts of the renderer: the demo chrome's menu-bar strip. The GIF captions are shown as they
stand in every language and are not here."""

# key: (simplified Chinese, Japanese, Korean)
TEXTS = {
    # The strip's clock: a fixed time, written the same way in every language.
    "9:41": ("9:41", "9:41", "9:41"),
    "%lld": ("%lld", "%lld", "%lld"),
}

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
