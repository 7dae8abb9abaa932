#include "core/Log.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTime>

#include <unistd.h>
#include <vector>

using namespace tt;

TEST(Log, LineShape)
{
    EXPECT_EQ(Log::line("PORT 49152 unavailable (x)", QTime(9, 5, 3, 7)),
              QByteArray("[TaviTrelvo 09:05:03.007] PORT 49152 unavailable (x)\n"));
}

TEST(Log, ControlCharactersAreEscapedSoEveryLineIsOneLine)
{
    struct Case {
        const char *name;
        QString message;
        QByteArray written;
    };
    const std::vector<Case> cases = {
        {"forged line", QStringLiteral("GRANT x\n[TaviTrelvo 00:00:00.000] RESET trelvo re-armed /a"),
         "GRANT x\\n[TaviTrelvo 00:00:00.000] RESET trelvo re-armed /a"},
        {"carriage return and tab", QStringLiteral("RELEASE a\rb\tc /f"), "RELEASE a\\rb\\tc /f"},
        {"terminal escape", QStringLiteral("GRANT \x1b[2Jagent /f"), "GRANT \\x1b[2Jagent /f"},
        {"NUL, DEL and C1", QString(QChar(0)) + QChar(0x7f) + QChar(0x9b), "\\x00\\x7f\\x9b"},
        {"printable text untouched", QStringLiteral("SNAPSHOT ünïcode \\n \u2028 /f"),
         QStringLiteral("SNAPSHOT ünïcode \\n \u2028 /f").toUtf8()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Log::line(c.message, QTime(1, 2, 3, 4)), "[TaviTrelvo 01:02:03.004] " + c.written + "\n");
    }
}

TEST(Log, OneWriteToStandardError)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    Log::info("SNAPSHOT ünïcode");
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(fds[1]);
    char buffer[256] = {};
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    ::close(fds[0]);
    const QString text = QString::fromUtf8(buffer, n);
    EXPECT_TRUE(
        QRegularExpression(R"(^\[TaviTrelvo \d\d:\d\d:\d\d\.\d\d\d\] SNAPSHOT ünïcode\n$)").match(text).hasMatch())
        << text.toStdString();
}
