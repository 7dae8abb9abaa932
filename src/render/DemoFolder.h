#pragma once

#include "core/UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <optional>

namespace tt::UIRender {

// A demo folder at a fixed path in a folder every user can write (/tmp). Another user could have
// put a symbolic link or a folder of their own there first, so the folder is used only when it
// is a real folder of this user that nobody else can write into, and every file under it is
// reached without following a symbolic link.
class DemoFolder
{
public:
    // Opens `root`, creating it with `mode` when it is missing. On refusal, error() says why.
    DemoFolder(const QString &root, mode_t mode);
    ~DemoFolder();
    DemoFolder(const DemoFolder &) = delete;
    DemoFolder &operator=(const DemoFolder &) = delete;

    bool isUsable() const { return m_fd.isOpen(); }
    const QString &error() const { return m_error; }
    const QString &root() const { return m_root; }

    // Creates the folders of `relative` below the root as needed and writes `bytes` into its
    // last component, replacing its content. False when any step failed or met a link.
    bool write(const QString &relative, const QByteArray &bytes) const;

private:
    QString m_root;
    QString m_error;
    UniqueFd m_fd;
};

// Why `root` may not be used as a demo folder, or none when it may (created when missing).
std::optional<QString> demoFolderRefusal(const QString &root, mode_t mode);

} // namespace tt::UIRender
