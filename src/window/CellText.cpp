#include "window/CellText.h"

namespace tt::win {

QString oneLine(const QString &text)
{
    QString out;
    bool changed = false;
    for (QChar c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            changed = true;
            break;
        }
        if (c.category() == QChar::Other_Control) {
            changed = true;
            break;
        }
    }
    if (!changed)
        return text;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            out += QChar(0x21B5); // ↵
        else if (c.category() == QChar::Other_Control)
            out += QChar(0xFFFD);
        else
            out += c;
    }
    return out;
}

QString fullTextToolTip(const QString &text)
{
    constexpr qsizetype lineLength = 100;
    if (text.isEmpty())
        return {};
    const bool needsWrap = text.size() > lineLength || text.contains(u'\n') || text.contains(u'<');
    if (!needsWrap)
        return text;
    // Rich text so the tooltip breaks where we say; every character is escaped.
    QString html = QStringLiteral("<qt><p style=\"white-space:pre\">");
    qsizetype column = 0;
    for (QChar c : text) {
        if (c == u'\n') {
            html += QStringLiteral("<br>");
            column = 0;
            continue;
        }
        if (column == lineLength) {
            html += QStringLiteral("<br>");
            column = 0;
        }
        switch (c.unicode()) {
        case '<': html += QStringLiteral("&lt;"); break;
        case '>': html += QStringLiteral("&gt;"); break;
        case '&': html += QStringLiteral("&amp;"); break;
        case '"': html += QStringLiteral("&quot;"); break;
        default: html += c; break;
        }
        ++column;
    }
    html += QStringLiteral("</p></qt>");
    return html;
}

} // namespace tt::win
