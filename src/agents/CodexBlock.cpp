// The managed block in Codex's config.toml: written, found and removed line by line, so the
// user's own text around it (and inside it, where Codex saves its settings) stays as it was. It
// holds our MCP server, our pre- and post-edit hooks and their trust.

#include "agents/ConfigWriters.h"

#include "agents/ScriptInstaller.h"

#include <QCryptographicHash>
#include <QSet>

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

// Codex's name for a hook event in the key of its trust table.
QString eventLabel(const char *event)
{
    return QString::fromLatin1(event) == u"PreToolUse" ? QStringLiteral("pre_tool_use")
                                                       : QStringLiteral("post_tool_use");
}

QString trustKey(const QString &configPath, const char *event, std::size_t group, std::size_t handler)
{
    return configPath + u':' + eventLabel(event) + u':' + QString::number(group) + u':' + QString::number(handler);
}

std::optional<toml::table> parseTOML(const QString &text)
{
    const std::string utf8 = text.toStdString();
    try {
        return toml::parse(std::string_view(utf8));
    } catch (const toml::parse_error &) {
        return std::nullopt;
    }
}

bool isOurCommand(const toml::node *command)
{
    const auto text = command ? command->value<std::string>() : std::nullopt;
    return text && QString::fromStdString(*text).contains(ScriptInstaller::hookName);
}

// Calls `visit` with the place, group and handler of every hook handler of ours under the event.
template <typename Visit> void forOurHandlers(const toml::table &root, const char *event, Visit visit)
{
    const toml::array *groups = root["hooks"][event].as_array();
    if (!groups)
        return;
    for (std::size_t i = 0; i < groups->size(); ++i) {
        const toml::table *group = groups->get(i)->as_table();
        const toml::array *handlers = group ? group->get_as<toml::array>("hooks") : nullptr;
        if (!handlers)
            continue;
        for (std::size_t j = 0; j < handlers->size(); ++j) {
            const toml::table *handler = handlers->get(j)->as_table();
            if (handler && isOurCommand(handler->get("command")))
                visit(i, j, *group, *handler);
        }
    }
}

// The keys of the trust tables of our hooks in the text: the ones a removal takes along.
QSet<QString> ourTrustKeys(const QString &text, const QString &configPath)
{
    QSet<QString> keys;
    const auto root = parseTOML(text);
    if (!root)
        return keys;
    for (const HookEvent &event : hookEvents(IntegrationTarget::codexCLI)) {
        forOurHandlers(*root, event.key, [&](std::size_t i, std::size_t j, const toml::table &, const toml::table &) {
            keys.insert(trustKey(configPath, event.key, i, j));
        });
    }
    return keys;
}

// Whether a table inside our block, with these keys, is ours: our server's table or one under it,
// our hook groups, or the trust table of one of our hooks.
bool isOurTable(const QStringList &keys, const QSet<QString> &trustKeys)
{
    if (keys.size() >= 2 && keys[0] == u"mcp_servers" && keys[1] == serverName)
        return true;
    if (keys.size() >= 2 && keys.size() <= 3 && keys[0] == u"hooks" &&
        (keys[1] == u"PreToolUse" || keys[1] == u"PostToolUse") && (keys.size() == 2 || keys[2] == u"hooks"))
        return true;
    return keys.size() == 3 && keys[0] == u"hooks" && keys[1] == u"state" && trustKeys.contains(keys[2]);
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
QString linesToKeep(const QString &text, const std::vector<Line> &lines, std::size_t first, std::size_t last,
                    const QSet<QString> &trustKeys)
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
            ours = isOurTable(headerKeys(trimmed), trustKeys);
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

QString codexHookHash(const QString &event, const QString &matcher, const QString &command, int timeout)
{
    const Json group = {
        {"event_name", toStd(event)},
        {"hooks",
         Json::array({{{"async", false}, {"command", toStd(command)}, {"timeout", timeout}, {"type", "command"}}})},
        {"matcher", toStd(matcher)}};
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(compactJson(group)), QCryptographicHash::Sha256);
    return QStringLiteral("sha256:") + QString::fromLatin1(digest.toHex());
}

QString editCodexTOML(const QString &text, bool on, const CodexBlock &block)
{
    const QSet<QString> trustKeys = ourTrustKeys(text, block.configPath);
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
            edited += linesToKeep(text, lines, *begin + 1, n, trustKeys);
            copied = lines[n].end;
            begin.reset();
        }
    }
    if (begin)
        throw UnpairedMarkers{};
    edited += QStringView(text).mid(copied);
    if (!on)
        return edited;

    const QString eol = lineEnding(text);
    if (!edited.isEmpty() && !edited.endsWith(u'\n'))
        edited += eol;
    edited += eol;
    QString ours = tomlBegin + eol;
    ours += QStringLiteral("[mcp_servers.tavi-trelvo]") + eol;
    ours += QStringLiteral("command = ") + tomlQuote(block.python) + eol;
    ours += QStringLiteral("args = [") + tomlQuote(block.mcpScript) + u']' + eol;
    ours += QStringLiteral("env = { TAVITRELVO_AGENT = \"codex\" }") + eol;
    // Codex asks a person before each call of a tool otherwise, and cancels the calls in
    // `codex exec`, so no lock would ever be taken.
    ours += QStringLiteral("default_tools_approval_mode = \"approve\"") + eol;
    const QString matcher = hookMatcher(IntegrationTarget::codexCLI);
    const std::vector<HookEvent> events = hookEvents(IntegrationTarget::codexCLI);
    for (const HookEvent &event : events) {
        const QString key = QString::fromLatin1(event.key);
        ours += QStringLiteral("[[hooks.") + key + QStringLiteral("]]") + eol;
        ours += QStringLiteral("matcher = ") + tomlQuote(matcher) + eol;
        ours += QStringLiteral("[[hooks.") + key + QStringLiteral(".hooks]]") + eol;
        ours += QStringLiteral("type = \"command\"") + eol;
        ours += QStringLiteral("command = ") +
                tomlQuote(hookCommand(block.hookScript, QString::fromLatin1(event.mode), QStringLiteral("codex"))) +
                eol;
        ours += QStringLiteral("timeout = ") + QString::number(event.timeout) + eol;
    }

    // Codex runs a hook only once it is trusted, under a key that holds the hook's place among
    // the file's groups of its event: read ours back from the text as it will be.
    QString trust;
    if (const auto root = parseTOML(edited + ours)) {
        for (const HookEvent &event : events) {
            std::optional<std::size_t> place;
            forOurHandlers(*root, event.key,
                           [&](std::size_t i, std::size_t j, const toml::table &, const toml::table &) {
                               if (j == 0)
                                   place = i; // ours come last
                           });
            if (!place)
                continue;
            const QString command =
                hookCommand(block.hookScript, QString::fromLatin1(event.mode), QStringLiteral("codex"));
            trust += QStringLiteral("[hooks.state.") + tomlQuote(trustKey(block.configPath, event.key, *place, 0)) +
                     u']' + eol;
            trust += QStringLiteral("trusted_hash = ") +
                     tomlQuote(codexHookHash(eventLabel(event.key), matcher, command, event.timeout)) + eol;
        }
    }
    return edited + ours + trust + tomlEnd + eol;
}

bool hasCodexHook(const QString &text, const QString &configPath)
{
    const auto root = parseTOML(text);
    if (!root)
        return false;
    const char *event = "PreToolUse";
    const toml::table *states = (*root)["hooks"]["state"].as_table();
    bool trusted = false;
    forOurHandlers(*root, event,
                   [&](std::size_t i, std::size_t j, const toml::table &group, const toml::table &handler) {
                       const auto matcher = group["matcher"].value<std::string>();
                       const auto command = handler["command"].value<std::string>();
                       const auto timeout = handler["timeout"].value<int64_t>();
                       const toml::table *state =
                           states ? states->get_as<toml::table>(toStd(trustKey(configPath, event, i, j))) : nullptr;
                       if (!matcher || !command || !timeout || !state || handler["async"].value_or(false) ||
                           !(*state)["enabled"].value_or(true))
                           return;
                       const QString expected = codexHookHash(eventLabel(event), QString::fromStdString(*matcher),
                                                              QString::fromStdString(*command), int(*timeout));
                       trusted = trusted || (*state)["trusted_hash"].value<std::string>() == toStd(expected);
                   });
    return trusted;
}

bool parsesAsTOML(const QString &text)
{
    return parseTOML(text).has_value();
}

} // namespace tt::ConfigWriters
