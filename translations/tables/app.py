"""Texts of the tray application and the program entry: the tray icon, the usage text."""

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

# key: (simplified Chinese, Japanese, Korean)
TEXTS = {
    # The usage text of --help
    "Usage:": ("用法：", "使い方：", "사용법:"),
    "Without --headless, the tray application with the lock server inside; where there is no display, the headless lock server.": (
        "不带 --headless 时运行托盘应用（内含锁服务器）；没有显示器时运行无界面的锁服务器。",
        "--headless なしではトレイアプリ（ロックサーバー内蔵）、ディスプレイがなければ画面なしのロックサーバーとして動きます。",
        "--headless 없이는 잠금 서버를 품은 트레이 앱으로, 디스플레이가 없으면 화면 없는 잠금 서버로 실행됩니다.",
    ),
    "Modes:": ("模式：", "モード：", "모드:"),
    "Application options:": ("应用选项：", "アプリのオプション：", "앱 옵션:"),
    "Lock-server options:": ("锁服务器选项：", "ロックサーバーのオプション：", "잠금 서버 옵션:"),
    "Environment:": ("环境变量：", "環境変数：", "환경 변수:"),
    "hook an agent up (on), unhook it (off) or report it (status), then exit": (
        "为代理接入钩子（on）、移除（off）或报告状态（status），然后退出",
        "エージェントにフックを設定（on）、解除（off）、状態を表示（status）して終了",
        "에이전트에 훅을 연결(on), 해제(off)하거나 상태를 보고(status)한 뒤 종료",
    ),
    "draw the screenshots into FOLDER (default ui-renders), then exit": (
        "把截图画到 FOLDER（默认 ui-renders），然后退出",
        "スクリーンショットを FOLDER（既定 ui-renders）に描いて終了",
        "스크린숏을 FOLDER(기본값 ui-renders)에 그린 뒤 종료",
    ),
    "draw the demo GIF into FILE (default demo.gif), then exit": (
        "把演示 GIF 画到 FILE（默认 demo.gif），然后退出",
        "デモ GIF を FILE（既定 demo.gif）に描いて終了",
        "데모 GIF를 FILE(기본값 demo.gif)에 그린 뒤 종료",
    ),
    "play the live demo inside the running program": (
        "在运行中的程序里播放实时演示",
        "実行中のプログラムの中でライブデモを再生",
        "실행 중인 프로그램 안에서 라이브 데모 재생",
    ),
    "play the whole demo story in about 30 seconds": (
        "用约 30 秒播放完整的演示故事",
        "デモのストーリー全体を約 30 秒で再生",
        "데모 이야기 전체를 약 30초 동안 재생",
    ),
    "with --demo: end with the trelvo deployed": (
        "与 --demo 一起使用：以 trelvo 触发状态结束",
        "--demo と併用：trelvo 作動中の状態で終える",
        "--demo와 함께: trelvo가 작동된 상태로 끝남",
    ),
    "start in the tray, without opening the main window": (
        "在托盘中启动，不打开主窗口",
        "メインウィンドウを開かずにトレイで起動",
        "기본 창을 열지 않고 트레이에서 시작",
    ),
    "open Settings shortly after start": ("启动后稍候打开设置", "起動の少し後に設定を開く", "시작 직후 설정 열기"),
    "the pane the main window opens on (default overview)": (
        "主窗口打开时显示的面板（默认 overview）",
        "メインウィンドウが最初に開くペイン（既定 overview）",
        "기본 창이 처음 여는 패널 (기본값 overview)",
    ),
    "show this text, then exit": ("显示此说明，然后退出", "この説明を表示して終了", "이 설명을 보여 준 뒤 종료"),
    "show the version, then exit": ("显示版本，然后退出", "バージョンを表示して終了", "버전을 보여 준 뒤 종료"),
    "a fixed port, as --port": ("固定端口，同 --port", "固定ポート、--port と同じ", "고정 포트, --port와 같음"),
    "the data folder, as --data-dir": ("数据文件夹，同 --data-dir", "データフォルダ、--data-dir と同じ", "데이터 폴더, --data-dir와 같음"),
    "1: no notifications, as --no-notify": (
        "1：不发送通知，同 --no-notify",
        "1：通知を出さない、--no-notify と同じ",
        "1: 알림 없음, --no-notify와 같음",
    ),
    "the home folder in which agents' configuration files are looked for": (
        "查找代理配置文件时所用的主文件夹",
        "エージェントの設定ファイルを探すホームフォルダ",
        "에이전트 설정 파일을 찾는 홈 폴더",
    ),
}
