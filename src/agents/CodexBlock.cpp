// The managed block in Codex's config.toml: written, found and removed line by line, so the
// user's own text around it (and inside it, where Codex saves its settings) stays as it was.

#include "agents/ConfigWriters.h"

#include <toml++/toml.h>

#include <optional>
#include <vector>

namespace tt::ConfigWriters {

namespace {

// One line of the text, its terminator included.
struct Line {
    qsizetype start = 0;
    qsizetype end = 0; // past the terminator
    QStringView content;
};

std::vector<Line> splitLines(const QString &text)
{
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype newline = text.indexOf(u'\n', start);
        const qsizetype end = newline < 0 ? text.size() : newline + 1;
        QStringView content = QStringView(text).mid(start, (newline < 0 ? end : newline) - start);
        if (content.endsWith(u'\r'))
            content.chop(1);
        lines.push_back({start, end, content});
        start = end;
    }
    return lines;
}

// The line ending a block written into `text` gets: the one its first line ends with.
QString lineEnding(const QString &text)
{
    const qsizetype newline = text.indexOf(u'\n');
    return newline > 0 && text[newline - 1] == u'\r' ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

// The keys of a table header ("[a.\"b\".c]" or "[[a.b]]"); empty when it does not read as one.
QStringList headerKeys(QStringView line)
{
    qsizetype i = line.startsWith(u"[[") ? 2 : 1;
    QStringList keys;
    const auto skipSpace = [&] {
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
            ++i;
    };
    for (;;) {
        skipSpace();
        if (i >= line.size())
            return {};
        QString key;
        const QChar quote = line[i];
        if (quote == u'"' || quote == u'\'') {
            for (++i; i < line.size() && line[i] != quote; ++i) {
                if (quote == u'"' && line[i] == u'\\' && i + 1 < line.size())
                    ++i;
                key += line[i];
            }
            if (i >= line.size())
                return {};
            ++i;
        } else {
            while (i < line.size() && (line[i].isLetterOrNumber() || line[i] == u'_' || line[i] == u'-'))
                key += line[i++];
            if (key.isEmpty())
                return {};
        }
        keys << key;
        skipSpace();
        if (i < line.size() && line[i] == u'.') {
            ++i;
            continue;
        }
        return i < line.size() && line[i] == u']' ? keys : QStringList();
    }
}

// Whether a table with these keys belongs to our server: its own table or one under it.
bool isOurTable(const QStringList &keys)
{
    return keys.size() >= 2 && keys[0] == u"mcp_servers" && keys[1] == serverName;
}

// Follows a value across lines: an array or inline table left open, or a multi-line string.
class ValueScanner
{
public:
    bool isOpen() const { return m_depth > 0 || !m_string.isEmpty(); }

    void scan(QStringView line)
    {
        qsizetype i = 0;
        while (i < line.size()) {
            if (!m_string.isEmpty()) {
                i = closingQuotes(line, i);
                if (i < 0)
                    return; // the string goes on to the next line
                m_string.clear();
                continue;
            }
            const QChar c = line[i];
            if (c == u'#')
                return;
            if (c == u'"' || c == u'\'') {
                if (line.mid(i, 3) == QString(3, c)) {
                    m_string = QString(3, c);
                    i += 3;
                    continue;
                }
                for (++i; i < line.size() && line[i] != c; ++i) {
                    if (c == u'"' && line[i] == u'\\')
                        ++i;
                }
                ++i;
                continue;
            }
            if (c == u'[' || c == u'{')
                ++m_depth;
            else if ((c == u']' || c == u'}') && m_depth > 0)
                --m_depth;
            ++i;
        }
    }

private:
    // Past the quotes closing the open multi-line string, or -1 when this line does not close it.
    qsizetype closingQuotes(QStringView line, qsizetype from) const
    {
        for (qsizetype i = from; i < line.size(); ++i) {
            if (m_string[0] == u'"' && line[i] == u'\\') {
                ++i;
                continue;
            }
            if (line.mid(i, 3) == m_string)
                return i + 3;
        }
        return -1;
    }

    int m_depth = 0;
    QString m_string; // the open multi-line string's quotes
};

// The lines between a begin and an end marker that are not ours, in their order.
QString linesToKeep(const QString &text, const std::vector<Line> &lines, std::size_t first, std::size_t last)
{
    QString kept;
    // Comments and blank lines inside our tables: kept when a table of the user's follows, as
    // they head it (Codex writes them so), dropped when they precede a key or table of ours.
    QString pending;
    bool ours = false;
    ValueScanner value;
    for (std::size_t n = first; n < last; ++n) {
        const Line &line = lines[n];
        const QStringView whole = QStringView(text).mid(line.start, line.end - line.start);
        const QStringView trimmed = line.content.trimmed();
        if (value.isOpen()) {
            value.scan(line.content);
        } else if (trimmed.isEmpty() || trimmed.startsWith(u'#')) {
            if (ours) {
                pending += whole;
                continue;
            }
        } else if (trimmed.startsWith(u'[')) {
            ours = isOurTable(headerKeys(trimmed));
            if (!ours)
                kept += pending;
            pending.clear();
        } else {
            value.scan(line.content);
            pending.clear(); // they were about this key of ours
        }
        if (!ours)
            kept += whole;
    }
    return kept;
}

} // namespace

QString tomlQuote(const QString &text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += u'"';
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'\\': quoted += QStringLiteral("\\\\"); break;
        case u'"': quoted += QStringLiteral("\\\""); break;
        case u'\b': quoted += QStringLiteral("\\b"); break;
        case u'\t': quoted += QStringLiteral("\\t"); break;
        case u'\n': quoted += QStringLiteral("\\n"); break;
        case u'\f': quoted += QStringLiteral("\\f"); break;
        case u'\r': quoted += QStringLiteral("\\r"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                quoted += QStringLiteral("\\u") + QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper();
            else
                quoted += c;
        }
    }
    quoted += u'"';
    return quoted;
}

QString editCodexTOML(const QString &text, bool on, const QString &python, const QString &mcpScript)
{
    const std::vector<Line> lines = splitLines(text);
    QString edited;
    qsizetype copied = 0; // text before this offset is in `edited` or removed
    std::optional<std::size_t> begin;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const QStringView marker = lines[n].content.trimmed();
        if (marker == tomlBegin) {
            if (begin)
                throw UnpairedMarkers{};
            begin = n;
        } else if (marker == tomlEnd) {
            if (!begin)
                throw UnpairedMarkers{};
            edited += QStringView(text).mid(copied, lines[*begin].start - copied);
            edited += linesToKeep(text, lines, *begin + 1, n);
            copied = lines[n].end;
            begin.reset();
        }
    }
    if (begin)
        throw UnpairedMarkers{};
    edited += QStringView(text).mid(copied);

    if (on) {
        const QString eol = lineEnding(text);
        if (!edited.isEmpty() && !edited.endsWith(u'\n'))
            edited += eol;
        edited += eol;
        edited += tomlBegin + eol;
        edited += QStringLiteral("[mcp_servers.tavi-trelvo]") + eol;
        edited += QStringLiteral("command = ") + tomlQuote(python) + eol;
        edited += QStringLiteral("args = [") + tomlQuote(mcpScript) + u']' + eol;
        edited += QStringLiteral("env = { TAVITRELVO_AGENT = \"codex\" }") + eol;
        // Codex asks a person before each call of a tool otherwise, and cancels the calls in
        // `codex exec`, so no lock would ever be taken.
        edited += QStringLiteral("default_tools_approval_mode = \"approve\"") + eol;
        edited += tomlEnd + eol;
    }
    return edited;
}

bool parsesAsTOML(const QString &text)
{
    const std::string utf8 = text.toStdString();
    try {
        (void)toml::parse(std::string_view(utf8));
        return true;
    } catch (const toml::parse_error &) {
        return false;
    }
}

} // namespace tt::ConfigWriters
