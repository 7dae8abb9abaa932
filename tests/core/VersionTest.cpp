#include "core/Version.h"

#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace tt::test {
namespace {

// The popover, Settings and /health show appVersion: it must be the version the build declares.
TEST(Version, IsTheProjectVersionOfTheBuild)
{
    const QString cmake = QString::fromUtf8(readFile(QStringLiteral(TT_SOURCE_DIR "/CMakeLists.txt")));
    const QRegularExpressionMatch declared =
        QRegularExpression(QStringLiteral(R"(project\(TaviTrelvo VERSION (\d+\.\d+\.\d+))")).match(cmake);
    ASSERT_TRUE(declared.hasMatch());
    EXPECT_EQ(QString::fromLatin1(appVersion), declared.captured(1));
    EXPECT_EQ(QString::fromLatin1(appVersion), QStringLiteral("1.1.1"));
}

} // namespace
} // namespace tt::test
