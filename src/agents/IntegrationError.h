#pragma once

#include <QString>

#include <exception>
#include <string>

namespace tt {

// Why an edit of an agent configuration was refused or failed. Every case leaves the
// configuration file as it was.
class IntegrationError : public std::exception
{
public:
    enum Kind {
        unparsable,      // not strict JSON, or its top level is not an object
        unexpectedType,  // a member on the edited path holds another kind of JSON value
        wouldBreakTOML,  // the edited TOML text would no longer parse
        inexactNumber,   // holds a number that would be written back with another value
        tooDeep,         // nested too deeply to be rewritten safely
        notRegularFile,  // a named pipe, socket or device where the file should be
        unpairedMarkers, // our begin and end markers in a TOML file do not pair up
        nulByte,         // a text configuration holds a NUL byte
        fileSystem,      // a folder, copy, read or write failed; `detail` is the system's reason
    };

    static IntegrationError makeUnparsable(const QString &path) { return {unparsable, path, {}, {}}; }
    static IntegrationError makeUnexpectedType(const QString &path, const QString &member)
    {
        return {unexpectedType, path, member, {}};
    }
    static IntegrationError makeWouldBreakTOML(const QString &path) { return {wouldBreakTOML, path, {}, {}}; }
    static IntegrationError makeInexactNumber(const QString &path) { return {inexactNumber, path, {}, {}}; }
    static IntegrationError makeTooDeep(const QString &path) { return {tooDeep, path, {}, {}}; }
    static IntegrationError makeNotRegularFile(const QString &path) { return {notRegularFile, path, {}, {}}; }
    static IntegrationError makeUnpairedMarkers(const QString &path) { return {unpairedMarkers, path, {}, {}}; }
    static IntegrationError makeNulByte(const QString &path) { return {nulByte, path, {}, {}}; }
    // `action` is an English format with two "%@": the path, then the reason.
    static IntegrationError makeFileSystem(const char *action, const QString &path, const QString &reason)
    {
        return {fileSystem, path, reason, action};
    }

    Kind kind() const { return m_kind; }
    QString path() const { return m_path; }
    // The member for unexpectedType, the system's reason for fileSystem.
    QString detail() const { return m_detail; }

    // The text shown beside the target, in the interface language, with the shortened path.
    QString errorDescription() const;
    // The untranslated form for the log, with the full path.
    QString plainDescription() const;

    const char *what() const noexcept override;

private:
    IntegrationError(Kind kind, QString path, QString detail, const char *action)
        : m_kind(kind), m_path(std::move(path)), m_detail(std::move(detail)), m_action(action)
    {
    }

    Kind m_kind;
    QString m_path;
    QString m_detail;
    const char *m_action = nullptr;
    mutable std::string m_what;
};

} // namespace tt
