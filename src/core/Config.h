#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTime>

#include <cstdint>
#include <optional>
#include <vector>

namespace tt {

// Settings of one process run, read once from the argument vector and the environment.
struct LaunchOptions {
    bool headless = false;
    std::uint16_t port = 49152;
    bool portIsExplicit = false;
    double lockTTL = 60;
    QString dataDir = defaultDataDir(); // absolute directory path, no trailing slash
    bool notificationsEnabled = true;
    // Files larger than this many bytes are not snapshotted ("--snapshot-limit").
    qint64 snapshotLimit = qint64(1) << 30;

    // argv[0] is the program path and is never read. Never fails: unusable values are ignored.
    static LaunchOptions parse(const QStringList &argv, const QMap<QString, QString> &env);
    // The same for the real process: QCoreApplication's arguments and the process environment.
    static LaunchOptions fromProcess(int argc, char **argv);

    // The ports the lock server tries, in order.
    std::vector<std::uint16_t> candidatePorts() const;

    // The XDG data home + "TaviTrelvo"; nothing is created.
    static QString defaultDataDir();
};

// A size in bytes: decimal digits, optionally followed by K, M, G or T (powers of 1024); none
// for anything else or for a value beyond 2^62.
std::optional<qint64> parseByteSize(const QString &text);

// A number in ordinary decimal notation (exponent allowed) filling the whole text; none for
// anything else, white space, "nan", "inf" and values too large for a double included.
std::optional<double> parseDecimal(const QString &text);

// The one way a path becomes a lock key: trimmed, "~" expanded, absolute only, standardised,
// the longest existing prefix resolved through its symbolic links, the missing tail re-appended.
std::optional<QString> canonicalPath(const QString &path);

// Prefix replacements tried before the home folder; the demo renderer fills it.
QList<QPair<QString, QString>> &displayPathAliases();

// Shortens a path for display: the first matching alias, else the home folder as "~".
QString displayPath(const QString &path);

namespace Log {
// "[TaviTrelvo HH:mm:ss.SSS] message\n" on standard error in one write. Control characters of
// the message (C0, DEL, C1) are written escaped, so every line is one line.
void info(const QString &message);
// The line exactly as info() writes it, for a given local time.
QByteArray line(const QString &message, const QTime &localTime);
// "\n", "\r", "\t" and "\xNN" in place of control characters; other text unchanged.
QString escapeControls(const QString &text);
} // namespace Log

} // namespace tt
