#include "app/TerminalText.h"

namespace tt {

namespace {

bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Hangul breaks at spaces, like English; Chinese and Japanese between any two characters.
bool breaksAround(char32_t c)
{
    return isWide(c) && !(c >= 0x1100 && c <= 0x115F) && !(c >= 0xAC00 && c <= 0xD7A3);
}

bool isClosing(char32_t c)
{
    return c <= 0xFFFF && QStringView(u"）」』】〕、。，．：；！？・ー").contains(QChar(char16_t(c)));
}

bool isOpening(char32_t c)
{
    return c <= 0xFFFF && QStringView(u"（「『【〔").contains(QChar(char16_t(c)));
}

// A piece that a line never breaks inside, and whether a space stood before it.
struct Piece {
    QString text;
    bool afterSpace = false;
};

QList<Piece> pieces(const QString &text)
{
    QList<Piece> out;
    bool space = false;
    bool lastBreaks = false;
    bool lastWasOpening = false;
    for (char32_t c : text.toUcs4()) {
        const QString s = QString::fromUcs4(&c, 1);
        if (c == U' ') {
            space = true;
            continue;
        }
        const bool breaks = breaksAround(c);
        // A new piece after a space and before or after a Chinese or Japanese character; closing
        // punctuation, and whatever follows opening punctuation, stay with what came before.
        const bool startsPiece = out.isEmpty() || space || ((breaks || lastBreaks) && !isClosing(c) && !lastWasOpening);
        if (startsPiece)
            out.append({s, space && !out.isEmpty()});
        else
            out.last().text += s;
        space = false;
        lastBreaks = breaks;
        lastWasOpening = isOpening(c);
    }
    return out;
}

} // namespace

qsizetype TerminalText::width(const QString &text)
{
    qsizetype columns = 0;
    for (char32_t c : text.toUcs4())
        columns += isWide(c) ? 2 : 1;
    return columns;
}

QStringList TerminalText::wrap(const QString &text, qsizetype columns)
{
    QStringList lines;
    QString line;
    qsizetype used = 0;
    for (const Piece &piece : pieces(text)) {
        const qsizetype pieceWidth = width(piece.text);
        const qsizetype gap = piece.afterSpace && !line.isEmpty() ? 1 : 0;
        if (!line.isEmpty() && used + gap + pieceWidth > columns) {
            lines.append(line);
            line = piece.text;
            used = pieceWidth;
            continue;
        }
        if (gap)
            line += u' ';
        line += piece.text;
        used += gap + pieceWidth;
    }
    if (!line.isEmpty() || lines.isEmpty())
        lines.append(line);
    return lines;
}

} // namespace tt
