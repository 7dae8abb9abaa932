// --render-ui and --render-demo as whole processes: what lands on disk and on standard output.

#include "GifReading.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace tt {
namespace {

struct RenderRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class RenderModeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(QStringLiteral(TT_BINARY_PATH)))
            GTEST_SKIP() << "no program at " TT_BINARY_PATH;
        ASSERT_TRUE(temp.isValid());
        QDir().mkpath(home());
    }

    QString home() const { return temp.filePath(QStringLiteral("home")); }

    // The program in a bare environment: its own home, no reachable D-Bus, and a display setting
    // that would abort a program that tried to use it.
    RenderRun render(const QStringList &arguments, const QString &workingDirectory = QString()) const
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":987"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/session"));
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/system"));

        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(workingDirectory.isEmpty() ? temp.path() : workingDirectory);
        process.start(QStringLiteral(TT_BINARY_PATH), arguments);
        RenderRun run;
        if (!process.waitForStarted() || !process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "render did not finish: " << arguments.join(u' ').toStdString();
            return run;
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        // The render's own folder goes with it.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/tavitrelvo-demo-") + QString::number(process.processId())));
        return run;
    }

    QTemporaryDir temp;
};

// Distinct colours of a picture, counted up to `enough`.
int distinctColours(const QImage &image, int enough = 64)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height() && seen.size() < enough; y += 3) {
        for (int x = 0; x < image.width() && seen.size() < enough; x += 3)
            seen.insert(image.pixel(x, y));
    }
    return int(seen.size());
}

TEST_F(RenderModeTest, PngSetOfTabsAndIconsInAFolderItCreates)
{
    const QString out = temp.filePath(QStringLiteral("a/b/renders"));
    QDir().mkpath(out);
    test::writeFile(out + QStringLiteral("/rewind.png"), "an older file");

    const RenderRun run = render({QStringLiteral("--render-ui"), out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("rendered to ") + out + u'\n');

    const QStringList names = {QStringLiteral("icon-armed.png"),      QStringLiteral("icon-idle.png"),
                               QStringLiteral("icon-queuing.png"),    QStringLiteral("icon-tripped.png"),
                               QStringLiteral("monitor-queuing.png"), QStringLiteral("monitor-tripped.png"),
                               QStringLiteral("rewind.png"),          QStringLiteral("setup.png")};
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QImage image(out + u'/' + name);
        ASSERT_FALSE(image.isNull());
        if (name.startsWith(QStringLiteral("icon-"))) {
            EXPECT_EQ(image.size(), QSize(24, 24));
            EXPECT_GE(distinctColours(image), 3);
        } else {
            EXPECT_EQ(image.width(), 660);
            EXPECT_GE(image.height(), 450); // header, picker, content and footer at 1.5 per pixel
            EXPECT_GE(distinctColours(image), 40);
        }
    }
    // The tripped Monitor tab is another picture than the queuing one.
    EXPECT_NE(QImage(out + QStringLiteral("/monitor-queuing.png")),
              QImage(out + QStringLiteral("/monitor-tripped.png")));
}

TEST_F(RenderModeTest, DefaultNamesResolveAgainstTheWorkingDirectory)
{
    struct Case {
        QStringList arguments;
        QString written;
        QString line;
    };
    const QList<Case> cases = {
        {{QStringLiteral("--render-ui")},
         QStringLiteral("ui-renders/setup.png"),
         QStringLiteral("rendered to ") + temp.filePath(QStringLiteral("ui-renders")) + u'\n'},
        {{QStringLiteral("--render-demo")}, QStringLiteral("demo.gif"), QStringLiteral("wrote demo.gif (8 frames)\n")},
        // The first render flag wins, wherever it stands.
        {{QStringLiteral("--integrate"), QStringLiteral("claudeCode"), QStringLiteral("on"),
          QStringLiteral("--render-demo"), QStringLiteral("story.gif")},
         QStringLiteral("story.gif"),
         QStringLiteral("wrote story.gif (8 frames)\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const RenderRun run = render(c.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, c.line);
        EXPECT_TRUE(QFileInfo(temp.filePath(c.written)).isFile());
    }
    EXPECT_FALSE(QFileInfo::exists(home() + QStringLiteral("/.claude/settings.json")));
}

TEST_F(RenderModeTest, DemoGifLoopsThroughEightFramesOnOneCanvas)
{
    const QString out = temp.filePath(QStringLiteral("demo.gif"));
    const RenderRun run = render({QStringLiteral("--render-demo"), out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("wrote ") + out + QStringLiteral(" (8 frames)\n"));

    const QByteArray bytes = test::readFile(out);
    test::GifSource source;
    const test::Gif gif = test::slurpGif(bytes, source);
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->ImageCount, 8);
    EXPECT_EQ(test::gifLoopCount(gif.get()), 0);
    EXPECT_EQ(gif->SWidth, 660);
    EXPECT_GE(gif->SHeight, 600);
    const int delays[] = {220, 240, 260, 240, 340, 280, 280, 240};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(test::gifDelay(gif.get(), i), delays[i]);
        const GifImageDesc &frame = gif->SavedImages[i].ImageDesc;
        EXPECT_EQ(QRect(frame.Left, frame.Top, frame.Width, frame.Height), QRect(0, 0, gif->SWidth, gif->SHeight));
        EXPECT_NE(frame.ColorMap, nullptr);
    }
}

TEST_F(RenderModeTest, AnOutputThatCannotBeWrittenStillEndsWithItsLineAndLeavesNothing)
{
    test::writeFile(temp.filePath(QStringLiteral("plain-file")), "x");
    QDir().mkpath(temp.filePath(QStringLiteral("a-folder")));
    struct Case {
        QStringList arguments;
        QString line;
    };
    QList<Case> cases = {
        {{QStringLiteral("--render-demo"), temp.filePath(QStringLiteral("missing/demo.gif"))},
         QStringLiteral("wrote ") + temp.filePath(QStringLiteral("missing/demo.gif")) +
             QStringLiteral(" (8 frames)\n")},
        {{QStringLiteral("--render-demo"), temp.filePath(QStringLiteral("a-folder"))},
         QStringLiteral("wrote ") + temp.filePath(QStringLiteral("a-folder")) + QStringLiteral(" (8 frames)\n")},
        {{QStringLiteral("--render-ui"), temp.filePath(QStringLiteral("plain-file/renders"))},
         QStringLiteral("rendered to ") + temp.filePath(QStringLiteral("plain-file/renders")) + u'\n'},
    };
    // A read-only folder stops only an ordinary user (CI runs as root).
    const QString readOnly = temp.filePath(QStringLiteral("a-folder/read-only"));
    if (::geteuid() != 0) {
        QDir().mkpath(readOnly);
        QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        cases.append({{QStringLiteral("--render-demo"), readOnly + QStringLiteral("/demo.gif")},
                      QStringLiteral("wrote ") + readOnly + QStringLiteral("/demo.gif (8 frames)\n")});
        cases.append({{QStringLiteral("--render-ui"), readOnly}, QStringLiteral("rendered to ") + readOnly + u'\n'});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const RenderRun run = render(c.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, c.line);
    }
    // Nothing was written anywhere, not even a temporary file.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({QStringLiteral("a-folder"), QStringLiteral("home"), QStringLiteral("plain-file")}));
    if (::geteuid() != 0) {
        EXPECT_TRUE(QDir(readOnly).isEmpty());
        QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(readOnly).removeRecursively();
    }
    EXPECT_TRUE(QDir(temp.filePath(QStringLiteral("a-folder"))).isEmpty());
    EXPECT_EQ(test::readFile(temp.filePath(QStringLiteral("plain-file"))), QByteArrayLiteral("x"));
}

TEST_F(RenderModeTest, RefusesARenderFolderSomeoneElsePutInPlaceAndEmptiesItsOwnOldOne)
{
    // The render's folder is named after its pid; a shell that execs the program plants it
    // first, under the very pid the render will have.
    const QString victim = temp.filePath(QStringLiteral("victim"));
    QDir().mkpath(victim);
    struct Case {
        const char *name;
        QString plant;
        int exitCode;
        bool rendered;
    };
    const QList<Case> cases = {
        {"a symbolic link", QStringLiteral("ln -s '%1' \"$root\"").arg(victim), 1, false},
        {"a folder of its own left by an earlier render",
         QStringLiteral("mkdir -m 700 \"$root\" && echo old > \"$root/leftover\""), 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = temp.filePath(QStringLiteral("out-%1").arg(c.exitCode));
        QProcess shell;
        shell.setWorkingDirectory(temp.path());
        shell.start(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("root=/tmp/tavitrelvo-demo-$$; ") + c.plant +
                                       QStringLiteral(" && QT_QPA_PLATFORM=offscreen exec '%1' --render-ui '%2'")
                                           .arg(QStringLiteral(TT_BINARY_PATH), out)});
        ASSERT_TRUE(shell.waitForStarted());
        const QString root = QStringLiteral("/tmp/tavitrelvo-demo-") + QString::number(shell.processId());
        ASSERT_TRUE(shell.waitForFinished(60000));
        const QString err = QString::fromUtf8(shell.readAllStandardError());
        EXPECT_EQ(shell.exitCode(), c.exitCode) << err.toStdString();
        EXPECT_EQ(QFileInfo::exists(out + QStringLiteral("/setup.png")), c.rendered);
        EXPECT_TRUE(QDir(victim).isEmpty());
        if (!c.rendered) {
            EXPECT_TRUE(err.contains(QStringLiteral("cannot render in ") + root)) << err.toStdString();
            EXPECT_TRUE(QFileInfo(root).isSymLink());
        } else {
            EXPECT_FALSE(QFileInfo::exists(root)); // emptied at the start, removed at the end
        }
        QFile::remove(root);
    }
}

TEST_F(RenderModeTest, LinksPlantedAtTheOutputNamesAreReplacedNeverWrittenThrough)
{
    // Another user plants links in a folder everyone can write into, sticky or not (only root can
    // make a link another user's; as anyone else the links are the test's own).
    const QString victim = temp.filePath(QStringLiteral("victim"));
    test::writeFile(victim, "keep me\n");
    const auto plant = [&](const QString &link) {
        ASSERT_TRUE(QFile::link(victim, link));
        if (::geteuid() == 0) {
            ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
        }
    };
    struct Case {
        const char *name;
        mode_t mode;
        QString option;
        QString output; // relative to the folder; empty: the folder itself
        QString planted;
    };
    const Case cases[] = {
        {"--render-ui, open folder", 0777, QStringLiteral("--render-ui"), QString(),
         QStringLiteral("monitor-queuing.png")},
        {"--render-ui, sticky folder", 01777, QStringLiteral("--render-ui"), QString(), QStringLiteral("setup.png")},
        {"--render-demo, sticky folder", 01777, QStringLiteral("--render-demo"), QStringLiteral("demo.gif"),
         QStringLiteral("demo.gif")},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = temp.filePath(QStringLiteral("shared%1").arg(round++));
        QDir().mkpath(folder);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.mode), 0);
        const QString planted = folder + u'/' + c.planted;
        plant(planted);

        const RenderRun run = render({c.option, c.output.isEmpty() ? folder : folder + u'/' + c.output});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(test::readFile(victim), QByteArrayLiteral("keep me\n")) << "the picture went through the link";
        EXPECT_FALSE(QFileInfo(planted).isSymLink()) << "the link is still in place of the picture";
        const QByteArray written = test::readFile(planted);
        EXPECT_TRUE(written.startsWith("\x89PNG") || written.startsWith("GIF89a"))
            << written.left(8).toHex().toStdString();
    }
}

} // namespace
} // namespace tt
