// The message that ends a launcher's startup feedback, as the startup-notification protocol
// quotes its values.

#include "app/X11Startup.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace tt
