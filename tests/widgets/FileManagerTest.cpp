#include "widgets/FileManager.h"

#include "WidgetFixture.h"
#include "common/PrivateBus.h"
#include "common/StderrCapture.h"
#include "common/TestFiles.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QThread>
#include <QUrl>

namespace tt {
namespace {

// An xdg-open of the test's own, first on PATH: it notes the folders it is asked to open, and one
// that it cannot open makes it say so on standard error and fail, as the real one does when no
// file manager is installed.
class FakeXdgOpen
{
public:
    FakeXdgOpen()
    {
        m_oldPath = qgetenv("PATH");
        const QString script = m_dir.filePath(QStringLiteral("xdg-open"));
        QFile out(script);
        if (out.open(QIODevice::WriteOnly)) {
            out.write("#!/bin/sh\n"
                      "case \"$1\" in *unopenable*)\n"
                      "  echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3;;\n"
                      "esac\n"
                      "echo \"$1\" >> \"$(dirname \"$0\")/opened\"\n");
            out.close();
            out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_oldPath);
    }
    ~FakeXdgOpen() { qputenv("PATH", m_oldPath); }

    QStringList paths() const
    {
        QStringList out;
        const QString opened = QString::fromUtf8(test::readFile(m_dir.filePath(QStringLiteral("opened"))));
        for (const QString &line : opened.split(u'\n', Qt::SkipEmptyParts))
            out << QUrl(line).toLocalFile();
        return out;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

class DesktopFileManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FileManager::setCurrent(nullptr);
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(folder());
        QFile file(dir.filePath(QStringLiteral("project/notes.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QString folder() const { return dir.filePath(QStringLiteral("project")); }

    QTemporaryDir dir;
    FakeXdgOpen opened;
};

TEST_F(DesktopFileManagerTest, OpensOnlyFoldersThatExist)
{
    FileManager::current().openFolder(folder());
    FileManager::current().openFolder(dir.filePath(QStringLiteral("gone")));
    FileManager::current().openFolder(dir.filePath(QStringLiteral("project/notes.txt"))); // a file, not a folder
    EXPECT_TRUE(test::waitUntil([&] { return !opened.paths().isEmpty(); }));
    QThread::msleep(200); // time for any wrong second opening to show
    EXPECT_EQ(opened.paths(), QStringList{folder()});
}

TEST_F(DesktopFileManagerTest, AFolderThatCannotBeOpenedIsOneLogLineAndNothingOfTheOpenersOwn)
{
    const QString unopenable = dir.filePath(QStringLiteral("unopenable"));
    ASSERT_TRUE(QDir().mkpath(unopenable));
    test::StderrCapture err;
    FileManager::current().openFolder(unopenable);
    ASSERT_TRUE(test::waitUntil([&] { return err.text().contains(QStringLiteral("FILE-MANAGER")); }));
    const QStringList lines = err.text().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << err.text().toStdString();
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("[TaviTrelvo "))) << "a line not in the log's form";
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("] FILE-MANAGER cannot open ") + unopenable +
                                       QStringLiteral(": xdg-open: no method available for opening '") +
                                       QUrl::fromLocalFile(unopenable).toString() + u'\''))
        << lines.first().toStdString();
}

// The session bus of this process is a private one with a file manager that shows existing
// files and refuses missing ones.
TEST_F(DesktopFileManagerTest, RevealAsksTheFileManagerAndFallsBackToTheFolder)
{
    test::PrivateBus bus;
    if (!bus.started())
        GTEST_SKIP() << bus.whyNot().toStdString();
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    const QString log = dir.filePath(QStringLiteral("calls.log"));
    QProcess mock;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    mock.setProcessEnvironment(env);
    mock.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"), QStringLiteral("-l"),
                log, QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                QStringLiteral("org.freedesktop.FileManager1")});
    ASSERT_TRUE(mock.waitForStarted(5000));
    QDBusConnection client = bus.connect();
    ASSERT_TRUE(test::waitUntil(
        [&] { return client.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.FileManager1")).value(); },
        15000))
        << "is python3-dbusmock installed?";
    QDBusMessage add = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddMethod"));
    add << QStringLiteral("org.freedesktop.FileManager1") << QStringLiteral("ShowItems") << QStringLiteral("ass")
        << QString()
        << QStringLiteral("if 'missing' in args[0][0]: raise dbus.exceptions.DBusException('no such file')");
    ASSERT_EQ(client.call(add).type(), QDBusMessage::ReplyMessage);

    const QString file = dir.filePath(QStringLiteral("project/notes.txt"));
    FileManager::current().reveal(file);
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(log).contains("ShowItems"); }));
    EXPECT_TRUE(test::readFile(log).contains(QUrl::fromLocalFile(file).toEncoded()));

    // Refused: the file's folder opens instead.
    FileManager::current().reveal(dir.filePath(QStringLiteral("project/missing.txt")));
    ASSERT_TRUE(test::waitUntil([&] { return !opened.paths().isEmpty(); }));
    // Both answers are in once a last call has been answered: only the refusal opened a folder.
    FileManager::current().reveal(dir.filePath(QStringLiteral("project/missing-too.txt")));
    ASSERT_TRUE(test::waitUntil([&] { return opened.paths().size() == 2; }));
    EXPECT_EQ(opened.paths(), (QStringList{folder(), folder()}));

    mock.terminate();
    mock.waitForFinished(3000);
}

} // namespace
} // namespace tt
