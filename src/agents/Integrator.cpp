#include "agents/Integrator.h"

#include "agents/ConfigFile.h"
#include "agents/ConfigWriters.h"
#include "agents/IntegrationError.h"
#include "core/Clock.h"
#include "core/Log.h"

#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>

namespace tt {

namespace {

const char *readKey = "Could not read %@ (%@).";

QByteArray readFile(const QString &path)
{
    return ConfigFile::readRegularFile(path, path);
}

QString readUtf8(const QString &path)
{
    const QByteArray data = readFile(path);
    // A NUL byte is valid UTF-8, but no text configuration holds one, and a parser that stops
    // there would lose what follows.
    if (data.contains('\0'))
        throw IntegrationError::makeNulByte(path);
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        throw IntegrationError::makeFileSystem(readKey, path, QStringLiteral("not UTF-8 text"));
    return text;
}

bool isBlank(const QByteArray &data)
{
    for (char c : data) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return false;
    }
    return true;
}

Json parseObject(const QString &path, const QByteArray &data)
{
    if (isBlank(data))
        return Json::object();
    // The parser takes a NUL byte for the end of the input: everything after it would be lost.
    if (data.contains('\0'))
        throw IntegrationError::makeUnparsable(path);
    Json root = Json::parse(data.constData(), data.constData() + data.size(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        throw IntegrationError::makeUnparsable(path);
    return root;
}

// Looks for what a rewrite could not keep: an integer beyond 64 bits would come back as a
// rounded floating-point number, and nesting deep enough would overflow the stack of the
// recursive copy and serialisation. Everything else is left to the real parse.
class RewriteCheck final : public nlohmann::json_sax<Json>
{
public:
    enum Problem { none, inexactNumber, tooDeep };
    Problem problem = none;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &text) override
    {
        if (text.find_first_of(".eE") != string_t::npos)
            return true; // written back as the same double
        problem = inexactNumber;
        return false;
    }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t &) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string &, const Json::exception &) override { return false; }

private:
    static constexpr int maxDepth = 256; // real configurations stay below ten
    bool enter()
    {
        if (++m_depth <= maxDepth)
            return true;
        problem = tooDeep;
        return false;
    }
    bool leave()
    {
        --m_depth;
        return true;
    }
    int m_depth = 0;
};

void requireRewritable(const QString &path, const QByteArray &data)
{
    RewriteCheck check;
    Json::sax_parse(data.constData(), data.constData() + data.size(), &check);
    if (check.problem == RewriteCheck::inexactNumber)
        throw IntegrationError::makeInexactNumber(path);
    if (check.problem == RewriteCheck::tooDeep)
        throw IntegrationError::makeTooDeep(path);
}

bool hasKey(const Json &parent, const char *member)
{
    const auto it = parent.find(member);
    return it != parent.end() && it->is_object() && it->contains(toStd(ConfigWriters::serverName));
}

} // namespace

Integrator::Integrator(ScriptInstaller::Installed scripts, QString backupsDir, QObject *parent)
    : Integrator(std::move(scripts), std::move(backupsDir), Clock::system(), parent)
{
}

Integrator::Integrator(ScriptInstaller::Installed scripts, QString backupsDir, Clock &clock, QObject *parent)
    : QObject(parent), m_scripts(std::move(scripts)), m_backupsDir(std::move(backupsDir)), m_clock(clock)
{
    refresh();
}

std::optional<Integrator::Status> Integrator::status(IntegrationTarget target) const
{
    const auto it = m_statuses.find(target);
    if (it == m_statuses.end())
        return std::nullopt;
    return *it;
}

QString Integrator::configPath(IntegrationTarget target)
{
    const QStringList candidates = target.configCandidates();
    for (const QString &candidate : candidates) {
        if (ConfigFile::exists(candidate))
            return candidate;
    }
    for (const QString &candidate : candidates) {
        if (QFileInfo(QFileInfo(candidate).absolutePath()).isDir())
            return candidate;
    }
    return candidates.first();
}

void Integrator::refresh()
{
    if (recompute())
        emit statusesChanged();
}

bool Integrator::recompute()
{
    QMap<IntegrationTarget, Status> next;
    for (IntegrationTarget target : IntegrationTarget::allCases()) {
        Status status;
        status.configPath = configPath(target);
        status.installed = ConfigFile::exists(status.configPath);
        for (const QString &marker : target.installMarkers()) {
            if (status.installed)
                break;
            status.installed = ConfigFile::exists(marker);
        }
        const auto previous = m_statuses.find(target);
        try {
            status.enabled = isEnabled(target, status.configPath);
            if (previous != m_statuses.end())
                status.error = previous->error; // a failure of setEnabled survives refreshes
        } catch (const IntegrationError &error) {
            status.enabled = false;
            status.error = error.errorDescription();
        }
        next.insert(target, status);
    }
    if (next == m_statuses)
        return false;
    m_statuses = std::move(next);
    return true;
}

bool Integrator::isEnabled(IntegrationTarget target, const QString &path)
{
    if (!ConfigFile::exists(path))
        return false;
    // An enforced target counts as enabled only while our hook is in place: the MCP entry beside
    // it is advisory.
    if (target == IntegrationTarget::codexCLI)
        return ConfigWriters::hasCodexHook(readUtf8(path), path);
    const Json root = readJSON(path);
    switch (target.value()) {
    case IntegrationTarget::openCode: return ConfigWriters::hasOpenCodePlugin(root);
    case IntegrationTarget::claudeCode:
    case IntegrationTarget::qwenCode:
    case IntegrationTarget::qoder:
    case IntegrationTarget::devin:
    case IntegrationTarget::geminiCLI: return ConfigWriters::hasToolHook(root, target);
    default: return hasKey(root, "mcpServers");
    }
}

Json Integrator::readJSON(const QString &path)
{
    if (!ConfigFile::exists(path))
        return Json::object();
    return parseObject(path, readFile(path));
}

QString Integrator::backupPath(IntegrationTarget target, const QString &path, int attempt) const
{
    const QString stamp =
        QLocale(QStringLiteral("en_US_POSIX")).toString(m_clock.now().toLocalTime(), QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = target.rawValue() + u'-' + stamp + u'-';
    if (attempt > 1)
        name += QString::number(attempt) + u'-';
    return m_backupsDir + u'/' + name + QFileInfo(path).fileName();
}

void Integrator::writeWithBackup(const QString &path, IntegrationTarget target, const QByteArray &data)
{
    const QString file = ConfigFile::writeTarget(path);
    std::optional<ConfigFile::Attributes> keep;
    if (ConfigFile::exists(file)) {
        ConfigFile::requireWritable(file, path);
        // Agent configurations hold API keys: the backups are for this user's eyes only.
        ConfigFile::makeFolder(m_backupsDir, 0700);
        // Run as root for another user, a backup is still that folder owner's to read.
        const auto backupOwner = ConfigFile::attributes(m_backupsDir);
        // Two edits in one second must not overwrite the untouched original.
        QString backup;
        for (int attempt = 1;; ++attempt) {
            backup = backupPath(target, path, attempt);
            if (ConfigFile::copyToNewFile(file, backup, backupOwner))
                break;
        }
        m_lastBackup = backup;
        emit lastBackupChanged();
        keep = ConfigFile::attributes(file);
    } else {
        ConfigFile::makeFolder(QFileInfo(file).absolutePath());
    }
    ConfigFile::writeAtomically(file, data, keep);
}

void Integrator::updateJSON(const QString &path, IntegrationTarget target, bool on,
                            const std::function<void(Json &)> &edit)
{
    if (!on && !ConfigFile::exists(path))
        return; // creating the file would make an absent agent look installed
    const QByteArray data = ConfigFile::exists(path) ? readFile(path) : QByteArray();
    requireRewritable(path, data);
    Json root = parseObject(path, data);
    try {
        edit(root);
    } catch (const ConfigWriters::UnexpectedMember &unexpected) {
        throw IntegrationError::makeUnexpectedType(path, unexpected.member);
    }
    std::string text;
    try {
        text = prettyJson(root);
    } catch (const Json::exception &error) {
        throw IntegrationError::makeFileSystem("Could not write %@ (%@).", path, QString::fromUtf8(error.what()));
    }
    writeWithBackup(path, target, QByteArray::fromStdString(text));
}

void Integrator::updateCodexTOML(const QString &path, bool on)
{
    const bool fileExists = ConfigFile::exists(path);
    if (!on && !fileExists)
        return;
    const QString text = fileExists ? readUtf8(path) : QString();
    QString edited;
    try {
        edited = ConfigWriters::editCodexTOML(
            text, on, {ScriptInstaller::pythonInterpreter(), m_scripts.mcp, m_scripts.hook, path});
    } catch (const ConfigWriters::UnpairedMarkers &) {
        throw IntegrationError::makeUnpairedMarkers(path);
    }
    // A hand-written tavi-trelvo table or a broken marker pair would make Codex refuse its file.
    if (ConfigWriters::parsesAsTOML(text) && !ConfigWriters::parsesAsTOML(edited))
        throw IntegrationError::makeWouldBreakTOML(path);
    writeWithBackup(path, IntegrationTarget::codexCLI, edited.toUtf8());
}

void Integrator::apply(IntegrationTarget target, const QString &path, bool on)
{
    const QString hook = m_scripts.hook;
    const QString agent = target.agentName();
    const auto hooks = [&](Json &root) {
        ConfigWriters::applyToolHooks(
            root, on, target, [&](const QString &mode) { return ConfigWriters::hookCommand(hook, mode, agent); });
    };
    // The MCP server stays beside the enforced targets' hooks: a model that holds a lock across
    // several edits takes it with the MCP tools.
    const auto mcp = [&](Json &root) {
        ConfigWriters::applyMCP(root, on, agent, ScriptInstaller::pythonInterpreter(), m_scripts.mcp,
                                target == IntegrationTarget::geminiCLI);
    };
    switch (target.value()) {
    case IntegrationTarget::claudeCode:
    case IntegrationTarget::qwenCode:
    case IntegrationTarget::qoder:
    case IntegrationTarget::devin: updateJSON(path, target, on, hooks); break;
    case IntegrationTarget::geminiCLI:
        updateJSON(path, target, on, [&](Json &root) {
            mcp(root);
            hooks(root);
        });
        break;
    case IntegrationTarget::openCode:
        updateJSON(path, target, on, [&](Json &root) {
            ConfigWriters::applyOpenCode(root, on, ScriptInstaller::pythonInterpreter(), m_scripts.mcp);
            ConfigWriters::applyOpenCodePlugin(root, on, m_scripts.openCodePlugin());
        });
        break;
    case IntegrationTarget::codexCLI: updateCodexTOML(path, on); break;
    case IntegrationTarget::antigravity:
    case IntegrationTarget::cursor:
    case IntegrationTarget::windsurf: updateJSON(path, target, on, mcp); break;
    }
}

void Integrator::setEnabled(IntegrationTarget target, bool on)
{
    const QString path = configPath(target);
    const QMap<IntegrationTarget, Status> before = m_statuses;
    const auto it = m_statuses.find(target);
    try {
        apply(target, path, on);
        if (it != m_statuses.end())
            it->error.reset();
        Log::info(QStringLiteral("SETUP ") + target.name() + u' ' +
                  (on ? QStringLiteral("enabled") : QStringLiteral("disabled")) + QStringLiteral(" in ") + path);
    } catch (const IntegrationError &error) {
        if (it != m_statuses.end())
            it->error = error.errorDescription();
        Log::info(QStringLiteral("SETUP-ERROR ") + target.name() + QStringLiteral(": ") + error.plainDescription());
    }
    recompute();
    if (m_statuses != before)
        emit statusesChanged();
}

} // namespace tt
