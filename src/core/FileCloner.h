#pragma once

#include <QString>

#include <sys/stat.h>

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

namespace FileCloner {

// Copies `from` to a new file `to`: a reflink clone (FICLONE) where the file system can share
// the blocks, else a byte copy of the size the source had when it was opened, holes kept. The
// copy gets the source's permission bits without set-user-id and set-group-id: it belongs to
// whoever made it, and such a bit would lend that user's rights to the program. The destination
// is created exclusively: an existing one throws EEXIST and nothing is copied. Returns true only
// for a real clone. Throws FileError on failure, leaving no partial destination behind.
bool cloneOrCopy(const QString &from, const QString &to);

// The same for a regular file the caller has opened for reading and examined with fstat. A
// byte copy that would leave less than `keepFree` bytes free on the destination's file system
// is refused with ENOSPC before anything is written (a clone needs no room and is never refused).
bool cloneOrCopyOpened(int fd, const struct stat &info, const QString &from, const QString &to, qint64 keepFree = 0);

// Makes every byte copy in progress, and every later one, stop at its next block with ECANCELED
// (removing its partial destination): the process is ending.
void stopCopies();
// Undoes stopCopies(); for tests.
void allowCopies();

} // namespace FileCloner

} // namespace tt
