#include "widgets/PathText.h"

#include <gtest/gtest.h>

namespace tt {
namespace {

TEST(PathTextTest, SplitsAPathIntoItsFolderAndLastComponent)
{
    struct Case {
        const char *path;
        const char *last;
        const char *parent;
    };
    const Case cases[] = {
        {"/a/b/c.txt", "c.txt", "/a/b"},
        {"/a/b/", "b", "/a"}, // trailing slashes do not make an empty last component
        {"/a//", "a", "/"},
        {"/a", "a", "/"},
        {"/", "/", "/"},
        {"c.txt", "c.txt", ""},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(lastPathComponent(QString::fromUtf8(c.path)), QString::fromUtf8(c.last)) << c.path;
        EXPECT_EQ(parentPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.parent)) << c.path;
    }
}

} // namespace
} // namespace tt
