"""Texts of the integrator's refusals of files it cannot read or edit safely."""

# key: (simplified Chinese, Japanese, Korean)
TEXTS = {
    "%@ is not a regular file. Left untouched.": (
        "%@ 不是普通文件。未作改动。",
        "%@ は通常のファイルではありません。変更していません。",
        "%@ 은(는) 일반 파일이 아닙니다. 그대로 두었습니다.",
    ),
    "%@ has a TaviTrelvo begin or end marker without its partner. Left untouched.": (
        "%@ 中的 TaviTrelvo 开始或结束标记不成对。未作改动。",
        "%@ の TaviTrelvo の開始または終了マーカーに対になるものがありません。変更していません。",
        "%@ 에 짝이 없는 TaviTrelvo 시작 또는 끝 표시가 있습니다. 그대로 두었습니다.",
    ),
    "%@ holds a NUL byte, so it is not a text file. Left untouched.": (
        "%@ 含有 NUL 字节，不是文本文件。未作改动。",
        "%@ には NUL バイトが含まれており、テキストファイルではありません。変更していません。",
        "%@ 에 NUL 바이트가 있어 텍스트 파일이 아닙니다. 그대로 두었습니다.",
    ),
}
