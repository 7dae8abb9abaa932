// The exit hook that cleans up after a broken X connection removes the port file only while it
// names this process's port.

#include "app/PortFileExitHook.h"

#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace tt {
namespace {

TEST(PortFileExitHookTest, RemovesThePortFileOnlyWhileItNamesOurPort)
{
    struct Case {
        const char *name;
        QByteArray content; // empty: no file
        std::uint16_t ourPort;
        bool removed;
    };
    const Case cases[] = {
        {"our port", "49152\n", 49152, true},
        {"another instance's port", "49153\n", 49152, false},
        {"a longer port that starts with ours", "491520\n", 49152, false},
        {"not listening", "49152\n", 0, false},
        {"no file", "", 49152, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dataDir;
        const QString portFile = dataDir.filePath(QStringLiteral("port"));
        if (!c.content.isEmpty())
            test::writeFile(portFile, c.content);
        PortFileExitHook::install(dataDir.path());
        PortFileExitHook::setPort(c.ourPort);
        EXPECT_EQ(PortFileExitHook::removeNow(), c.removed);
        EXPECT_EQ(QFile::exists(portFile), !c.content.isEmpty() && !c.removed);
        PortFileExitHook::setPort(0);
    }
}

} // namespace
} // namespace tt
