// The files a shell tool's command plainly writes, for the native hook client and for the Python
// program of the hook (its fallback) alike: every case of the shared table of shell forms,
// shell-commands.json, which the end-to-end hook test runs through both programs as well.
#include "hookclient/ShellInput.h"
#include "hookclient/ToolCallReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

json table()
{
    QFile file(QStringLiteral(TT_SOURCE_DIR "/tests/hookclient/shell-commands.json"));
    if (!file.open(QIODevice::ReadOnly))
        return json::object();
    return json::parse(file.readAll().toStdString());
}

// The hook input of a shell tool whose command starts in `work`.
json shellInput(const json &testCase, const std::string &work)
{
    json input{{"cwd", work}, {"tool_name", testCase.contains("argv") ? "shell" : "Bash"}};
    input["tool_input"]["command"] = testCase.contains("argv") ? testCase["argv"] : testCase["command"];
    return input;
}

std::vector<std::string> nativeFiles(const json &input, bool release)
{
    tt::hook::ToolCallReader reader;
    reader.feed(input.dump());
    reader.finish();
    return tt::hook::shellWrittenFiles(reader.call(), release);
}

// [pre files, post files] per input, from the Python program itself.
json pythonFiles(const json &inputs, const QString &home)
{
    QProcess python;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    python.setProcessEnvironment(env);
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-I"), QStringLiteral("-S"), QStringLiteral("-c"), QStringLiteral(R"(
import importlib.util, json, sys
found = importlib.util.spec_from_file_location("hook", sys.argv[1])
hook = importlib.util.module_from_spec(found)
found.loader.exec_module(hook)
print(json.dumps([[hook.shell_written_files(data, False), hook.shell_written_files(data, True)]
                  for data in json.load(sys.stdin)]))
)"),
                  QStringLiteral(TT_SOURCE_DIR "/Scripts/tavi-trelvo-hook.py")});
    python.write(QByteArray::fromStdString(inputs.dump()));
    python.closeWriteChannel();
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return json::array();
    }
    return json::parse(python.readAllStandardOutput().toStdString());
}

// The expected paths: relative to `work`, "~/" for `home`; sorted, as the hook's order is tested
// elsewhere.
std::vector<std::string> expected(const json &paths, const QString &work, const QString &home)
{
    std::vector<std::string> files;
    for (const json &path : paths) {
        const QString text = QString::fromStdString(path.get<std::string>());
        const QString absolute = text.startsWith(QStringLiteral("~/")) ? home + text.mid(1)
                                 : text.startsWith(u'/')               ? text
                                                                       : work + u'/' + text;
        files.push_back(QDir::cleanPath(absolute).toStdString());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> cleaned(const std::vector<std::string> &paths)
{
    std::vector<std::string> files;
    for (const std::string &path : paths)
        files.push_back(QDir::cleanPath(QString::fromStdString(path)).toStdString());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(ShellWritesTest, EachShellFormLocksWhatItPlainlyWritesInBothPrograms)
{
    const json shell = table();
    ASSERT_TRUE(shell.contains("cases")) << "shell-commands.json is missing";
    QTemporaryDir root;
    const QString work = QDir(root.path()).canonicalPath() + QStringLiteral("/project");
    const QString home = QDir(root.path()).canonicalPath() + QStringLiteral("/home");
    for (const json &folder : shell["folders"])
        ASSERT_TRUE(QDir().mkpath(work + u'/' + QString::fromStdString(folder.get<std::string>())));
    QDir().mkpath(home);
    const QByteArray oldHome = qgetenv("HOME");
    ::setenv("HOME", home.toUtf8().constData(), 1);

    json inputs = json::array();
    for (const json &testCase : shell["cases"])
        inputs.push_back(shellInput(testCase, work.toStdString()));
    const json python = pythonFiles(inputs, home);
    ASSERT_EQ(python.size(), inputs.size());

    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const json &testCase = shell["cases"][i];
        SCOPED_TRACE(testCase["name"].get<std::string>() + ": " + inputs[i]["tool_input"]["command"].dump());
        const std::vector<std::string> writes = expected(testCase["writes"], work, home);
        const std::vector<std::string> releases = expected(testCase.value("releases", testCase["writes"]), work, home);
        EXPECT_EQ(cleaned(nativeFiles(inputs[i], false)), writes) << "native, before the command";
        EXPECT_EQ(cleaned(nativeFiles(inputs[i], true)), releases) << "native, after it";
        EXPECT_EQ(cleaned(python[i][0].get<std::vector<std::string>>()), writes) << "Python, before the command";
        EXPECT_EQ(cleaned(python[i][1].get<std::vector<std::string>>()), releases) << "Python, after it";
    }
    ::setenv("HOME", oldHome.constData(), 1);
}

} // namespace
