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
    # The queuing and tripped status lines of the popover banner and the overview.
    "%@ is waiting for %@ to finish %@.": (
        "%1$@ 正在等待 %2$@ 完成 %3$@。",
        "%1$@ は %2$@ が %3$@ を終えるのを待っています。",
        "%1$@ 이(가) %2$@ 의 %3$@ 작업이 끝나기를 기다리는 중입니다.",
    ),
    "another agent": ("另一个代理", "別のエージェント", "다른 에이전트"),
    "An agent is waiting for a file.": (
        "有代理正在等待文件。",
        "エージェントがファイルを待っています。",
        "에이전트가 파일을 기다리는 중입니다.",
    ),
    "%@. Every edit is blocked until you reset.": (
        "%@。在你重置之前，所有编辑都会被阻止。",
        "%@。リセットするまですべての編集がブロックされます。",
        "%@. 재설정할 때까지 모든 편집이 차단됩니다.",
    ),
    "Edit loop detected": ("检测到编辑循环", "編集ループを検出しました", "편집 루프 감지됨"),
}
