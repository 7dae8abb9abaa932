// The message that ends a launcher's startup feedback, as the startup-notification protocol
// quotes its values; and a launcher's token never goes into the process's environment.

#include "app/X11Startup.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace tt {
namespace {

TEST(X11StartupTest, TheRemoveMessageQuotesWhatWouldBreakTheValue)
{
    struct Case {
        QByteArray id;
        QByteArray message;
    };
    const Case cases[] = {
        {"kwin-1234-5_TIME987654", "remove: ID=kwin-1234-5_TIME987654"},
        {"with blank_TIME1", "remove: ID=\"with blank_TIME1\""},
        {"q\"uote", "remove: ID=\"q\\\"uote\""},
        {"back\\slash", "remove: ID=\"back\\\\slash\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(x11StartupRemoveMessage(c.id), c.message);
    }
}

TEST(X11StartupTest, ALaunchersTokenNeverChangesTheEnvironment)
{
    // Other threads read the environment all the time (time zone, child processes).
    qunsetenv("XDG_ACTIVATION_TOKEN");
    QWidget window;
    window.show();
    for (const char *platform : {"wayland", "wayland-egl", "offscreen", "xcb"}) {
        SCOPED_TRACE(platform);
        answerLaunch(&window, "launcher-token-42", QString::fromLatin1(platform));
        EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
    }
}

} // namespace
} // namespace tt
