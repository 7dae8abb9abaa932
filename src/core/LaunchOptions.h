#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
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

    bool operator==(const LaunchOptions &other) const = default;

    // One command-line option that parse() reads, with what a usage text shows of it.
    struct Option {
        QStringView name;
        bool takesValue;
        QStringView valueName; // "N", "DIR"; empty for a flag
        const char *help;      // the English text, a key for L()
    };
    // Every option parse() reads, from the one table the parser walks.
    static QList<Option> recognisedOptions();

    // argv[0] is the program path and is never read. Never fails: unusable values are ignored.
    static LaunchOptions parse(const QStringList &argv, const QMap<QString, QString> &env);
    // The same for the real process: QCoreApplication's arguments and the process environment.
    static LaunchOptions fromProcess(int argc, char **argv);
    // The elements of `argv` that parse() reads, in their order, each option with its value:
    // what a restart passes on so that the new process has the same options.
    static QStringList recognisedArguments(const QStringList &argv);

    // The ports the lock server tries, in order.
    std::vector<std::uint16_t> candidatePorts() const;

    // The XDG data home + "TaviTrelvo"; nothing is created.
    static QString defaultDataDir();
};

} // namespace tt
