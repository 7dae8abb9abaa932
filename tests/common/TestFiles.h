#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/time.h>

namespace tt::test {

// Writes `content` to `path`, replacing what was there; a failure fails the current test.
inline void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        ADD_FAILURE() << "cannot write " << path.toStdString() << ": " << file.errorString().toStdString();
}

// The whole content of `path`, or nothing when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Dates `path` (not what a link there names) `seconds` back, two hours unless told: a snapshot
// copy no record names then counts as a crash's leftover at the next start.
inline void makeOld(const QString &path, int seconds = 2 * 3600)
{
    timeval times[2];
    ::gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ::lutimes(QFile::encodeName(path).constData(), times);
}

} // namespace tt::test
