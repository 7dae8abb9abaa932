#include "widgets/FileManager.h"

#include "WidgetFixture.h"
#include "common/PrivateBus.h"
#include "common/TestFiles.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace tt {
namespace {

// Records the URLs the desktop would open, instead of starting a program.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList paths;

public slots:
    void open(const QUrl &url) { paths << url.toLocalFile(); }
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
    OpenedUrls opened;
};

TEST_F(DesktopFileManagerTest, OpensOnlyFoldersThatExist)
{
    FileManager::current().openFolder(folder());
    FileManager::current().openFolder(dir.filePath(QStringLiteral("gone")));
    FileManager::current().openFolder(dir.filePath(QStringLiteral("project/notes.txt"))); // a file, not a folder
    EXPECT_EQ(opened.paths, QStringList{folder()});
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
    ASSERT_TRUE(test::waitUntil([&] { return !opened.paths.isEmpty(); }));
    // Both answers are in once a last call has been answered: only the refusal opened a folder.
    FileManager::current().reveal(dir.filePath(QStringLiteral("project/missing-too.txt")));
    ASSERT_TRUE(test::waitUntil([&] { return opened.paths.size() == 2; }));
    EXPECT_EQ(opened.paths, (QStringList{folder(), folder()}));

    mock.terminate();
    mock.waitForFinished(3000);
}

} // namespace
} // namespace tt

#include "FileManagerTest.moc"
