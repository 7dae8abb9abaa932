"""Texts of the tray popover: its header and footer, the Monitor, Rewind and Setup tabs."""

# key: (simplified Chinese, Japanese, Korean)
TEXTS = {
    # Header, tab picker, footer
    "TaviTrelvo": ("TaviTrelvo", "TaviTrelvo", "TaviTrelvo"),
    "Concurrency trelvo for tavi coding": (
        "面向 tavi 编程的并发 trelvo",
        "tavi コーディングのための並行 trelvo",
        "tavi 코딩을 위한 동시성 trelvo",
    ),
    "Open the TaviTrelvo window": ("打开 TaviTrelvo 窗口", "TaviTrelvo ウインドウを開く", "TaviTrelvo 창 열기"),
    "Monitor": ("监控", "モニター", "모니터"),
    "Rewind": ("回退", "巻き戻す", "되돌리기"),
    "Setup": ("设置", "セットアップ", "설정"),
    "v%@ · 100%% local · no telemetry": (
        "v%@ · 100%% 本地 · 无遥测",
        "v%@ · 100%% ローカル · テレメトリなし",
        "v%@ · 100%% 로컬 · 원격 수집 없음",
    ),
    "Open TaviTrelvo": ("打开 TaviTrelvo", "TaviTrelvo を開く", "TaviTrelvo 열기"),
    "Settings…": ("设置…", "設定…", "설정…"),
    "Quit": ("退出", "終了", "종료"),
    # Monitor tab: banner
    "File locks, snapshots and the loop breaker are on. It trips when edits keep undoing each other.": (
        "文件锁、快照和循环断路器均已开启。当编辑不断互相撤销时它会触发。",
        "ファイルロック、スナップショット、ループブレーカーが有効です。編集が互いに打ち消し合い続けると作動します。",
        "파일 잠금, 스냅숏, 루프 차단기가 켜져 있습니다. 편집이 계속 서로를 되돌리면 작동합니다.",
    ),
    "Reset Trelvo": ("重置 Trelvo", "Trelvo をリセット", "Trelvo 재설정"),
    # Monitor tab: counters and keep-awake
    "%lld": ("%lld", "%lld", "%lld"),
    "conflicts blocked": ("已阻止冲突", "ブロックした競合", "차단된 충돌"),
    "locks held": ("持有的锁", "保持中のロック", "보유 중인 잠금"),
    "snapshots": ("快照", "スナップショット", "스냅숏"),
    "Keep Awake: On": ("保持唤醒：开", "スリープ防止：オン", "깨어 있기: 켬"),
    "Keep Awake: Off": ("保持唤醒：关", "スリープ防止：オフ", "깨어 있기: 끔"),
    "Prevents idle sleep while at least one AI agent is running": (
        "只要有 AI 代理在运行，就阻止空闲睡眠",
        "AI エージェントが 1 つでも実行中はアイドルスリープを防ぎます",
        "AI 에이전트가 하나라도 실행 중이면 유휴 절전을 막습니다",
    ),
    "Auto keep-awake": ("自动保持唤醒", "自動スリープ防止", "자동 깨어 있기"),
    # Monitor tab: agents, locks, queue
    "Active agents": ("活动代理", "実行中のエージェント", "활성 에이전트"),
    "No AI agents running. Start Claude Code, Qwen Code, Codex, Gemini CLI, OpenCode…": (
        "没有正在运行的 AI 代理。启动 Claude Code、Qwen Code、Codex、Gemini CLI、OpenCode…",
        "実行中の AI エージェントはありません。Claude Code、Qwen Code、Codex、Gemini CLI、OpenCode などを起動してください…",
        "실행 중인 AI 에이전트가 없습니다. Claude Code, Qwen Code, Codex, Gemini CLI, OpenCode… 를 시작하세요",
    ),
    "paused": ("已暂停", "一時停止中", "일시 정지됨"),
    "running": ("运行中", "実行中", "실행 중"),
    "pid %@ · up %@": ("pid %@ · 已运行 %@", "pid %@ · 稼働 %@", "pid %@ · 실행 %@"),
    "pid %@": ("pid %@", "pid %@", "pid %@"),
    "Resume (SIGCONT)": ("继续 (SIGCONT)", "再開 (SIGCONT)", "재개 (SIGCONT)"),
    "Pause (SIGSTOP), with all its child processes": (
        "暂停 (SIGSTOP)，连同其所有子进程",
        "一時停止 (SIGSTOP)、すべての子プロセスも含む",
        "일시 정지 (SIGSTOP), 모든 하위 프로세스 포함",
    ),
    "Kill (SIGKILL). Click twice.": (
        "强制结束 (SIGKILL)。点击两次。",
        "強制終了 (SIGKILL)。2 回クリックします。",
        "강제 종료 (SIGKILL). 두 번 클릭하세요.",
    ),
    "Kill?": ("结束？", "終了？", "종료할까요?"),
    "File locks": ("文件锁", "ファイルロック", "파일 잠금"),
    "%@ held · %@ waiting": ("%@ 个持有 · %@ 个等待", "保持 %@ · 待機 %@", "보유 %@ · 대기 %@"),
    "No files locked": ("没有锁定的文件", "ロック中のファイルはありません", "잠긴 파일 없음"),
    "auto-release %@ s": ("%@ 秒后自动释放", "%@ 秒後に自動解放", "%@초 후 자동 해제"),
    "waiting for %@": ("正在等待 %@", "%@ を待機中", "%@ 대기 중"),
    "%llds": ("%lld 秒", "%lld 秒", "%lld초"),
    # Monitor tab: live activity
    "LIVE ACTIVITY": ("实时活动", "ライブアクティビティ", "실시간 활동"),
    "Copy log": ("复制日志", "ログをコピー", "로그 복사"),
    "Copied": ("已复制", "コピーしました", "복사됨"),
    "$ waiting for agents…": ("$ 正在等待代理…", "$ エージェントを待っています…", "$ 에이전트 기다리는 중…"),
    # Rewind tab
    "Recent snapshots": ("最近的快照", "最近のスナップショット", "최근 스냅숏"),
    "No snapshots yet. One is taken automatically, using a reflink clone, each time an agent locks an existing file.": (
        "还没有快照。每当代理锁定一个已存在的文件时，都会自动用 reflink 克隆拍一个快照。",
        "スナップショットはまだありません。エージェントが既存のファイルをロックするたびに、reflink クローンで自動的に作成されます。",
        "아직 스냅숏이 없습니다. 에이전트가 기존 파일을 잠글 때마다 reflink 복제로 자동 생성됩니다.",
    ),
    "Open Snapshots Folder": ("打开快照文件夹", "スナップショットフォルダを開く", "스냅숏 폴더 열기"),
    "Reflink clone: uses no extra disk space until the file changes": (
        "reflink 克隆：在文件变化之前不占用额外磁盘空间",
        "reflink クローン：ファイルが変わるまで追加のディスク容量を使いません",
        "reflink 복제: 파일이 바뀔 때까지 추가 디스크 공간을 쓰지 않습니다",
    ),
    "Regular copy": ("普通副本", "通常のコピー", "일반 복사본"),
    "Restore this version to %@. The current version is snapshotted first.": (
        "将此版本恢复到 %@。会先为当前版本拍快照。",
        "この版を %@ に復元します。現在の版は先にスナップショットされます。",
        "이 버전을 %@ 에 복원합니다. 현재 버전은 먼저 스냅숏으로 남깁니다.",
    ),
    "Restored": ("已恢复", "復元しました", "복원됨"),
    "Failed": ("失败", "失敗", "실패"),
    # Setup tab
    "One-click integrations": ("一键集成", "ワンクリック連携", "원클릭 연동"),
    "enforced": ("强制", "強制", "강제"),
    "advisory": ("建议", "推奨", "권고"),
    "not detected": ("未检测到", "未検出", "감지되지 않음"),
    "Hooks run before every edit; a busy file or a deployed trelvo blocks the edit.": (
        "每次编辑前都会运行钩子；文件被占用或 trelvo 已触发时会阻止编辑。",
        "編集のたびに事前にフックが実行されます。使用中のファイルや作動中の trelvo は編集をブロックします。",
        "편집할 때마다 훅이 먼저 실행됩니다. 사용 중인 파일이나 작동한 trelvo 는 편집을 막습니다.",
    ),
    "MCP tools: protection works when the model calls acquire_file_lock. Add the Safety Prompt to its rules.": (
        "MCP 工具：模型调用 acquire_file_lock 时保护才生效。请把安全提示加入它的规则。",
        "MCP ツール：モデルが acquire_file_lock を呼んだときに保護が働きます。安全プロンプトをそのルールに追加してください。",
        "MCP 도구: 모델이 acquire_file_lock 을 호출할 때 보호가 작동합니다. 안전 프롬프트를 규칙에 추가하세요.",
    ),
    "Backup saved: %@": ("备份已保存：%@", "バックアップを保存しました：%@", "백업 저장됨: %@"),
    "Local lock server": ("本地锁服务器", "ローカルロックサーバー", "로컬 잠금 서버"),
    "listening": ("监听中", "待ち受け中", "수신 대기 중"),
    "offline": ("离线", "オフライン", "오프라인"),
    "starting": ("启动中", "起動中", "시작 중"),
    "49152 is taken by another process (often a short-lived outgoing connection), so %@ is used. Hooks and the MCP server find it automatically.": (
        "49152 已被其他进程占用（通常是短暂的外发连接），因此改用 %@。钩子和 MCP 服务器会自动找到它。",
        "49152 は別のプロセス（多くは短時間の外向き接続）が使用中のため、%@ を使います。フックと MCP サーバーは自動的に見つけます。",
        "49152 를 다른 프로세스(대개 잠깐 열린 외부 연결)가 쓰고 있어 %@ 를 사용합니다. 훅과 MCP 서버가 자동으로 찾습니다.",
    ),
    "Hook: %@": ("钩子：%@", "フック：%@", "훅: %@"),
    "Other agents": ("其他代理", "その他のエージェント", "기타 에이전트"),
    "Paste this into any agent's rules (AGENTS.md, CLAUDE.md, GEMINI.md, .cursorrules) so it locks before every edit.": (
        "把它粘贴到任何代理的规则中（AGENTS.md、CLAUDE.md、GEMINI.md、.cursorrules），让它在每次编辑前加锁。",
        "任意のエージェントのルール（AGENTS.md、CLAUDE.md、GEMINI.md、.cursorrules）に貼り付けると、編集のたびに先にロックします。",
        "어떤 에이전트의 규칙(AGENTS.md, CLAUDE.md, GEMINI.md, .cursorrules)에든 붙여 넣으면 편집할 때마다 먼저 잠급니다.",
    ),
    "Copy Global Safety Prompt": ("复制全局安全提示", "グローバル安全プロンプトをコピー", "전역 안전 프롬프트 복사"),
    "Copied!": ("已复制！", "コピーしました！", "복사됨!"),
}
