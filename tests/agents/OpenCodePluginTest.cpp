// The OpenCode plugin, loaded by Node as OpenCode loads it, in front of a stand-in for the hook
// script that records what it was given.

#include "core/Json.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tt;

namespace {

// Calls one hook of every function the module exports, as OpenCode does, and prints whether it
// threw.
const char *driver = R"js(
import { pathToFileURL } from "node:url";
const [plugin, directory, hook, input, output] = process.argv.slice(1);
const module = await import(pathToFileURL(plugin).href);
let result = { ok: true };
for (const make of Object.values(module)) {
  const hooks = await make({ directory });
  try {
    await hooks[hook](JSON.parse(input), JSON.parse(output));
  } catch (error) {
    result = { ok: false, message: error.message };
  }
}
console.log(JSON.stringify(result));
)js";

// Records its arguments and input, then answers as told by the files beside it.
const char *hookStandIn = R"sh(#!/bin/sh
here=${0%/*}
printf '%s\n' "$*" > "$here/args"
cat > "$here/input"
[ -f "$here/stderr" ] && cat "$here/stderr" >&2
exit "$(cat "$here/exit" 2>/dev/null || echo 0)"
)sh";

class OpenCodePluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        node = QStandardPaths::findExecutable(QStringLiteral("node"));
        const bool underCI = !qEnvironmentVariableIsEmpty("CI") && qgetenv("CI") != "false" && qgetenv("CI") != "0";
        if (node.isEmpty() && underCI)
            FAIL() << "node is not installed (CI is set, so this test may not skip)";
        if (node.isEmpty())
            GTEST_SKIP() << "node is not installed";
        ASSERT_TRUE(temp.isValid());
        bin = temp.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        ASSERT_TRUE(QFile::copy(QStringLiteral(TT_SOURCE_DIR "/Scripts/tavi-trelvo-opencode.js"),
                                bin + QStringLiteral("/tavi-trelvo-opencode.js")));
    }

    void installHook(int exitCode, const QByteArray &stderrText)
    {
        write(QStringLiteral("tavi-trelvo-hook.sh"), hookStandIn);
        QFile::setPermissions(bin + QStringLiteral("/tavi-trelvo-hook.sh"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        write(QStringLiteral("exit"), QByteArray::number(exitCode));
        write(QStringLiteral("stderr"), stderrText);
    }

    Json call(const char *hook, const Json &input, const Json &output)
    {
        QProcess process;
        process.start(node, {QStringLiteral("--input-type=module"), QStringLiteral("-e"), QString::fromUtf8(driver),
                             bin + QStringLiteral("/tavi-trelvo-opencode.js"), temp.path(), QString::fromLatin1(hook),
                             toQString(input.dump()), toQString(output.dump())});
        EXPECT_TRUE(process.waitForFinished(30000));
        const QByteArray out = process.readAllStandardOutput();
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return Json::parse(out.toStdString(), nullptr, false);
    }

    void write(const QString &name, const QByteArray &data)
    {
        QFile file(bin + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }

    QByteArray read(const QString &name) const
    {
        QFile file(bin + u'/' + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString node;
    QTemporaryDir temp;
    QString bin;
};

TEST_F(OpenCodePluginTest, EditsRunTheHookAndARefusalStopsTheTool)
{
    const Json write = {{"filePath", "/work/project/a.txt"}, {"content", "one\n"}};
    const Json patch = {{"patchText", "*** Begin Patch\n*** Add File: b.txt\n+x\n*** End Patch"}};
    const Json shell = {{"command", "echo x > a.txt"}, {"workdir", "/work/project"}, {"description", "write"}};
    struct Case {
        const char *name;
        const char *hook;
        Json input, output;
        int exitCode;
        QByteArray stderrText;
        Json expected;   // what the plugin answered
        QByteArray args; // what the hook script was given; empty: not run
        Json toolInput;  // the tool_input it read
    };
    const Case cases[] = {
        {"granted",
         "tool.execute.before",
         {{"tool", "write"}, {"sessionID", "ses_1"}, {"callID", "c"}},
         {{"args", write}},
         0,
         "",
         {{"ok", true}},
         "pre --agent opencode\n",
         write},
        {"refused: the hook's reason reaches the model",
         "tool.execute.before",
         {{"tool", "edit"}, {"sessionID", "ses_1"}, {"callID", "c"}},
         {{"args", write}},
         2,
         "TaviTrelvo: /work/project/a.txt: held by codex\n",
         {{"ok", false}, {"message", "TaviTrelvo: /work/project/a.txt: held by codex"}},
         "pre --agent opencode\n",
         write},
        {"another failure of the hook does not block",
         "tool.execute.before",
         {{"tool", "apply_patch"}, {"sessionID", "ses_1"}, {"callID", "c"}},
         {{"args", patch}},
         1,
         "oops\n",
         {{"ok", true}},
         "pre --agent opencode\n",
         patch},
        {"after the edit: released",
         "tool.execute.after",
         {{"tool", "apply_patch"}, {"sessionID", "ses_1"}, {"callID", "c"}, {"args", patch}},
         {{"title", "t"}, {"output", "Success"}},
         2,
         "",
         {{"ok", true}},
         "post --agent opencode\n",
         patch},
        {"a shell command: refused like an edit",
         "tool.execute.before",
         {{"tool", "bash"}, {"sessionID", "ses_1"}, {"callID", "c"}},
         {{"args", shell}},
         2,
         "TaviTrelvo: /work/project/a.txt: held by codex\n",
         {{"ok", false}, {"message", "TaviTrelvo: /work/project/a.txt: held by codex"}},
         "pre --agent opencode\n",
         shell},
        {"neither an edit nor the shell: the hook is not run",
         "tool.execute.before",
         {{"tool", "read"}, {"sessionID", "ses_1"}, {"callID", "c"}},
         {{"args", {{"filePath", "/work/project/a.txt"}}}},
         2,
         "no",
         {{"ok", true}},
         "",
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(bin + QStringLiteral("/args"));
        installHook(c.exitCode, c.stderrText);
        EXPECT_EQ(call(c.hook, c.input, c.output), c.expected);
        EXPECT_EQ(read(QStringLiteral("args")), c.args);
        if (c.args.isEmpty())
            continue;
        const Json input = Json::parse(read(QStringLiteral("input")).toStdString(), nullptr, false);
        EXPECT_EQ(input["tool_name"], c.input["tool"]);
        EXPECT_EQ(input["tool_input"], c.toolInput);
        EXPECT_EQ(input["session_id"], "ses_1");
        EXPECT_EQ(input["cwd"], toStd(temp.path())); // relative patch paths are read against it
        EXPECT_EQ(input["hook_event_name"], c.args.startsWith("pre") ? "PreToolUse" : "PostToolUse");
    }
}

TEST_F(OpenCodePluginTest, AMissingHookScriptLetsTheEditThrough)
{
    const Json result = call("tool.execute.before", {{"tool", "write"}, {"sessionID", "s"}, {"callID", "c"}},
                             {{"args", {{"filePath", "/a"}}}});
    EXPECT_EQ(result, (Json{{"ok", true}}));
}

} // namespace
