"""Texts of the shared desktop widgets and the application's shared commands."""

# key: (simplified Chinese, Japanese, Korean)
TEXTS = {
    "Reset Trelvo": ("重置 Trelvo", "Trelvo をリセット", "Trelvo 재설정"),
    "Copy Safety Prompt": ("复制安全提示词", "安全プロンプトをコピー", "안전 프롬프트 복사"),
    "Open Snapshots Folder": ("打开快照文件夹", "スナップショットフォルダを開く", "스냅숏 폴더 열기"),
    "Open TaviTrelvo": ("打开 TaviTrelvo", "TaviTrelvo を開く", "TaviTrelvo 열기"),
    "Settings…": ("设置…", "設定…", "설정…"),
    "Quit": ("退出", "終了", "종료"),
    "curl copied": ("已复制 curl", "curl をコピーしました", "curl 복사됨"),
    "Copy: curl -s http://127.0.0.1:%@/status": (
        "复制：curl -s http://127.0.0.1:%@/status",
        "コピー：curl -s http://127.0.0.1:%@/status",
        "복사: curl -s http://127.0.0.1:%@/status",
    ),
}
