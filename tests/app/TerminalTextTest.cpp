#include "app/TerminalText.h"

#include <gtest/gtest.h>

namespace tt {
namespace {

TEST(TerminalText, WideCharactersTakeTwoColumns)
{
    EXPECT_EQ(TerminalText::width(QStringLiteral("--port N")), 8);
    EXPECT_EQ(TerminalText::width(QStringLiteral("使い方")), 6);
    EXPECT_EQ(TerminalText::width(QStringLiteral("잠금 서버")), 9);
    EXPECT_EQ(TerminalText::width(QStringLiteral("（默认 60）")), 11);
}

TEST(TerminalText, WrapsAtSpacesAndBetweenChineseOrJapaneseCharacters)
{
    const struct {
        QString text;
        qsizetype columns;
        QStringList lines;
    } cases[] = {
        {"", 10, {""}},
        {"fits as it is", 13, {"fits as it is"}},
        {"one two three", 7, {"one two", "three"}},
        {"a  b", 10, {"a b"}},
        // A word longer than a line stands alone rather than being cut.
        {"~/.local/share/TaviTrelvo x", 10, {"~/.local/share/TaviTrelvo", "x"}},
        // Between any two ideographs, but never before closing punctuation.
        {"回到之前的版本。", 14, {"回到之前的版", "本。"}},
        {"数据文件夹（默认 60）", 12, {"数据文件夹", "（默认 60）"}},
        {"ポート N だけで待ち受け", 12, {"ポート N だ", "けで待ち受け"}},
        // Korean keeps its words whole.
        {"해제되지 않은 잠금", 10, {"해제되지", "않은 잠금"}},
        {"훅을 연결(on), 해제(off)", 12, {"훅을", "연결(on),", "해제(off)"}},
    };
    for (const auto &[text, columns, lines] : cases)
        EXPECT_EQ(TerminalText::wrap(text, columns), lines) << text.toStdString();
}

} // namespace
} // namespace tt
