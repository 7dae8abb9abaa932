#pragma once

#include <QString>

#include <exception>
#include <string>

namespace tt {

// A failed file operation: the errno value and the path it concerns.
class FileError : public std::exception
{
public:
    // `detail` says more than the system's text where the error is one of ours (a limit).
    FileError(int code, QString path, QString detail = {});

    int code() const { return m_code; }
    QString path() const { return m_path; }
    // What a user reads: the system's text for the error, for example "No such file or directory".
    QString description() const;
    // What the log gets: the text with the number and the path, then the detail, if any.
    QString plainDescription() const;
    QString detail() const { return m_detail; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    int m_code;
    QString m_path;
    QString m_detail;
    std::string m_what;
};

} // namespace tt
