"""Texts of the protection core, the controller and the integrator."""

# key: (simplified Chinese, Japanese, Korean)
TEXTS = {
    "Same as system": ("与系统相同", "システムと同じ", "시스템과 동일"),
    "Trelvo Deployed": ("Trelvo 已触发", "Trelvo 作動中", "Trelvo 작동됨"),
    "Armed": ("已就绪", "待機中", "준비됨"),
    "Queuing Conflict": ("排队冲突", "競合を待機中", "충돌 대기 중"),
    "%@. Review it, then press Reset Trelvo.": (
        "%@。请检查后按“重置 Trelvo”。",
        "%@。確認してから「Trelvo をリセット」を押してください。",
        "%@. 확인한 뒤 Trelvo 재설정을 누르세요.",
    ),
    "Rewind failed": ("回退失败", "巻き戻しに失敗しました", "되돌리기 실패"),
    "reflink clone": ("reflink 克隆", "reflink クローン", "reflink 복제"),
    "copy": ("副本", "コピー", "복사본"),
    "you": ("你", "あなた", "나"),
    "to the version before %@": ("回到 %@ 之前的版本", "%@ より前の版へ", "%@ 이전 버전으로"),
    "held by %@": ("由 %@ 持有", "%@ が保持中", "%@ 보유 중"),
    "not released in %@ s": ("%@ 秒内未释放", "%@ 秒以内に解放されませんでした", "%@초 안에 해제되지 않음"),
    "trelvo re-armed": ("trelvo 已重新就绪", "trelvo 再待機", "trelvo 다시 준비됨"),
    "%@ is not plain JSON (comments?). Left untouched.": (
        "%@ 不是纯 JSON（有注释？）。未作改动。",
        "%@ は純粋な JSON ではありません（コメント？）。変更していません。",
        "%@ 은(는) 순수 JSON이 아닙니다(주석?). 그대로 두었습니다.",
    ),
    "%@ in %@ is not the kind of JSON value expected there. Left untouched.": (
        "%2$@ 中的 %1$@ 不是此处预期的 JSON 值类型。未作改动。",
        "%2$@ の %1$@ はそこで想定される JSON 値の種類ではありません。変更していません。",
        "%2$@ 의 %1$@ 은(는) 그 자리에 맞는 JSON 값 종류가 아닙니다. 그대로 두었습니다.",
    ),
    "%@ holds a number too large to be written back exactly. Left untouched.": (
        "%@ 含有过大的数字，无法原样写回。未作改动。",
        "%@ には正確に書き戻せないほど大きな数値があります。変更していません。",
        "%@ 에 정확히 다시 쓸 수 없을 만큼 큰 숫자가 있습니다. 그대로 두었습니다.",
    ),
    "%@ is nested too deeply to be edited safely. Left untouched.": (
        "%@ 嵌套过深，无法安全编辑。未作改动。",
        "%@ は入れ子が深すぎて安全に編集できません。変更していません。",
        "%@ 은(는) 너무 깊게 중첩되어 안전하게 편집할 수 없습니다. 그대로 두었습니다.",
    ),
    "%@ would no longer be valid TOML after this edit. Left untouched.": (
        "此次编辑后 %@ 将不再是有效的 TOML。未作改动。",
        "この編集で %@ は有効な TOML でなくなります。変更していません。",
        "이 편집 후 %@ 은(는) 더 이상 올바른 TOML이 아닙니다. 그대로 두었습니다.",
    ),
    "Could not create the folder %@ (%@).": (
        "无法创建文件夹 %1$@（%2$@）。",
        "フォルダ %1$@ を作成できませんでした（%2$@）。",
        "폴더 %1$@ 을(를) 만들 수 없습니다 (%2$@).",
    ),
    "Could not back up %@ (%@).": (
        "无法备份 %1$@（%2$@）。",
        "%1$@ をバックアップできませんでした（%2$@）。",
        "%1$@ 을(를) 백업할 수 없습니다 (%2$@).",
    ),
    "Could not write %@ (%@).": (
        "无法写入 %1$@（%2$@）。",
        "%1$@ に書き込めませんでした（%2$@）。",
        "%1$@ 에 쓸 수 없습니다 (%2$@).",
    ),
    "Could not read %@ (%@).": (
        "无法读取 %1$@（%2$@）。",
        "%1$@ を読み込めませんでした（%2$@）。",
        "%1$@ 을(를) 읽을 수 없습니다 (%2$@).",
    ),
    # Command-line options of the lock server, as the usage text shows them
    "run the lock server without any window or tray icon": (
        "只运行锁服务器，不显示窗口或托盘图标",
        "ウィンドウもトレイアイコンも出さずにロックサーバーだけを動かす",
        "창이나 트레이 아이콘 없이 잠금 서버만 실행",
    ),
    "post no desktop notifications": ("不发送桌面通知", "デスクトップ通知を出さない", "데스크톱 알림을 보내지 않음"),
    "listen on port N only, with no fallback": (
        "只监听端口 N，不改用其他端口",
        "ポート N だけで待ち受け、ほかのポートは使わない",
        "포트 N에서만 수신하고 다른 포트는 쓰지 않음",
    ),
    "try port N first, then the next 15 (default 49152)": (
        "先试端口 N，再依次试其后的 15 个（默认 49152）",
        "まずポート N、次に続く 15 個を試す（既定 49152）",
        "포트 N을 먼저, 이어서 다음 15개를 시도 (기본값 49152)",
    ),
    "how long a lock lasts unless released (default 60)": (
        "未释放的锁保持的秒数（默认 60）",
        "解放されないロックが続く秒数（既定 60）",
        "해제되지 않은 잠금이 유지되는 초 (기본값 60)",
    ),
    "the data folder (default ~/.local/share/TaviTrelvo)": (
        "数据文件夹（默认 ~/.local/share/TaviTrelvo）",
        "データフォルダ（既定 ~/.local/share/TaviTrelvo）",
        "데이터 폴더 (기본값 ~/.local/share/TaviTrelvo)",
    ),
    "do not snapshot larger files (default 1G; K, M, G, T)": (
        "不为更大的文件拍快照（默认 1G；可用 K、M、G、T）",
        "これより大きいファイルはスナップショットしない（既定 1G、K・M・G・T）",
        "이보다 큰 파일은 스냅샷을 만들지 않음 (기본값 1G, K·M·G·T)",
    ),
}

# Texts about a count ("%n"): key (the English plural): (English singular, simplified Chinese,
# Japanese, Korean)
COUNTS = {
    "Edit loop on %@: it went back to an earlier version %n times": (
        "Edit loop on %@: it went back to an earlier version %n time",
        "%@ 出现编辑循环：已 %n 次回到旧版本",
        "%@ で編集ループ：以前の版に %n 回戻りました",
        "%@ 편집 루프: 이전 버전으로 %n번 돌아갔습니다",
    ),
    "Tug-of-war on %@: %@ keep reverting each other (%n reverts)": (
        "Tug-of-war on %@: %@ keep reverting each other (%n revert)",
        "%1$@ 出现拉锯：%2$@ 不断互相撤销（%n 次）",
        "%1$@ で綱引き：%2$@ が互いに元に戻し続けています（%n 回）",
        "%1$@ 줄다리기: %2$@ 이(가) 서로 되돌리고 있습니다 (%n회)",
    ),
    "No progress on %@: %n edit attempts in a row left it unchanged": (
        "No progress on %@: %n edit attempt in a row left it unchanged",
        "%@ 没有进展：连续 %n 次编辑都未改变它",
        "%@ に進展なし：%n 回続けて編集しても変わりませんでした",
        "%@ 진전 없음: %n번 연속 편집해도 바뀌지 않았습니다",
    ),
    "Runaway edits on %@: %n edit requests in 60s": (
        "Runaway edits on %@: %n edit request in 60s",
        "%@ 编辑失控：60 秒内 %n 次编辑请求",
        "%@ の編集が暴走：60 秒間に %n 回の編集要求",
        "%@ 편집 폭주: 60초 동안 편집 요청 %n번",
    ),
}
