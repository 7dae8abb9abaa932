#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <compare>
#include <optional>

namespace tt {

// One agent configuration the integrator can edit: its display name, the agent id written into
// hook commands and server entries, where its configuration file lives and what shows that the
// agent is installed. Pure data: only the paths depend on the process's home folder.
class IntegrationTarget
{
public:
    // Declaration order is the order of every list and of the command line's usage text.
    enum Value { antigravity, claudeCode, qwenCode, qoder, devin, openCode, cursor, windsurf, geminiCLI, codexCLI };

    constexpr IntegrationTarget(Value value) : m_value(value) {}

    static QList<IntegrationTarget> allCases();
    // Exactly the case names, case-sensitive; anything else (an agent id included) is none.
    static std::optional<IntegrationTarget> fromRawValue(const QString &raw);

    constexpr Value value() const { return m_value; }
    // The case name, which is also the id.
    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString name() const;
    QString agentName() const;

    // Absolute paths, rebuilt from home() on each call; configCandidates in order of preference,
    // installMarkers in the order they are tested.
    QStringList configCandidates() const;
    QStringList installMarkers() const;

    // The logo key: the case name, except geminiCLI -> "gemini" and codexCLI -> "codex".
    QString logoKey() const;
    // True for the targets that get a pre-edit hook (OpenCode: a plugin that runs it); the MCP
    // entries are only advisory.
    bool isEnforced() const;

    // TAVITRELVO_HOME when set and not empty, else the user's home folder; computed on first use
    // and kept for the life of the process.
    static QString home();
    // Forgets the computed home so the next use reads the environment again.
    static void resetHomeForTesting();

    constexpr bool operator==(const IntegrationTarget &other) const = default;
    constexpr auto operator<=>(const IntegrationTarget &other) const = default;

private:
    Value m_value;
};

inline size_t qHash(IntegrationTarget target, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(target.value()), seed);
}

} // namespace tt
