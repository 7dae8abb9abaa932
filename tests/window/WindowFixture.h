#pragma once

#include "common/DesktopFixture.h"
#include "common/LoopbackHttp.h"

#include <QCoreApplication>

#include <cstdint>
#include <optional>

namespace tt::win {
}

namespace tt::test {

// The window's own pieces live in tt::win.
using namespace tt::win;

// Lets queued refreshes run.
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The window's tests: a desktop controller on a free port, since tests that start the server
// run side by side.
class WindowTest : public DesktopViewTest
{
protected:
    void SetUp() override
    {
        DesktopViewTest::SetUp();
        options.port = freeLoopbackPort();
    }

    static AgentProcess agent(std::int32_t pid, AgentKind kind = AgentKind::claudeCode,
                              std::optional<QString> cwd = std::nullopt)
    {
        AgentProcess a;
        a.pid = pid;
        a.kind = kind;
        a.cwd = std::move(cwd);
        return a;
    }

    // Takes a snapshot of `file` through the store and waits until its record is in.
    SnapshotRecord snapshot(const QString &file, const QString &agentId)
    {
        auto future = model->snapshots().capture(file, agentId);
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        const auto record = future.result();
        EXPECT_TRUE(record.has_value());
        return record.value_or(SnapshotRecord{});
    }
};

} // namespace tt::test
