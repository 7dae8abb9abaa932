#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A temporary root with a "work" folder for the files agents edit and "data/Snapshots" for the
// store, both made before each test.
class SnapshotFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("work")));
        ASSERT_TRUE(QDir().mkpath(snapshots()));
    }

    QString work(const QString &name) const { return root.filePath(QStringLiteral("work/") + name); }
    QString snapshots() const { return root.filePath(QStringLiteral("data/Snapshots")); }
    QString index() const { return snapshots() + QStringLiteral("/index.json"); }

    QTemporaryDir root;
};
