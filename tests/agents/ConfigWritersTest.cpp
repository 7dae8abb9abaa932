#include "agents/ConfigWriters.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <toml++/toml.h>

using namespace tt;
using namespace tt::ConfigWriters;

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

const QString hookPath = QStringLiteral("/data/bin/tavi-trelvo-hook.sh");
const QString python = QStringLiteral("/usr/bin/python3");
const QString mcpPath = QStringLiteral("/data/bin/tavi-trelvo-mcp.py");

void claudeHooks(Json &root, bool on)
{
    applyToolHooks(root, on, hookMatcher(IntegrationTarget::claudeCode),
                   [](const QString &mode) { return hookCommand(hookPath, mode, QStringLiteral("claude-code")); });
}

Json ourGroup(const char *mode, int timeout)
{
    return {{"matcher", "Edit|Write|MultiEdit|NotebookEdit"},
            {"hooks",
             {{{"type", "command"},
               {"command", std::string("'/data/bin/tavi-trelvo-hook.sh' ") + mode + " --agent claude-code"},
               {"timeout", timeout}}}}};
}

TEST(ConfigWritersTest, HooksOnTwiceAddOneGroupPerEventAfterTheUsersOwn)
{
    const Json userGroup = {{"matcher", "Bash"}, {"hooks", {{{"type", "command"}, {"command", "audit.sh"}}}}};
    Json root = {{"model", "opus"}, {"hooks", {{"PreToolUse", {userGroup}}}}};

    claudeHooks(root, true);
    claudeHooks(root, true);

    const Json expected = {{"model", "opus"},
                           {"hooks",
                            {{"PreToolUse", {userGroup, ourGroup("pre", 120)}},
                             {"PostToolUse", {ourGroup("post", 15)}},
                             {"PostToolUseFailure", {ourGroup("post", 15)}}}}};
    EXPECT_EQ(root, expected) << root.dump(2);
}

TEST(ConfigWritersTest, EachHookTargetGetsItsTimeoutsInTheUnitItReads)
{
    struct Case {
        IntegrationTarget target;
        int pre, post; // as written
    };
    const Case cases[] = {
        {IntegrationTarget::claudeCode, 120, 15}, // seconds
        {IntegrationTarget::qoder, 120, 15},      // seconds
        {IntegrationTarget::devin, 120, 15},      // seconds
        // Milliseconds, which every Qwen Code release reads as such; it waits 60 s at most.
        {IntegrationTarget::qwenCode, 60000, 15000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target.agentName().toStdString());
        Json root = Json::object();
        applyToolHooks(root, true, hookMatcher(c.target),
                       [&](const QString &mode) { return hookCommand(hookPath, mode, c.target.agentName()); });
        EXPECT_EQ(root["hooks"]["PreToolUse"][0]["hooks"][0]["timeout"], c.pre);
        EXPECT_EQ(root["hooks"]["PostToolUse"][0]["hooks"][0]["timeout"], c.post);
        EXPECT_EQ(root["hooks"]["PostToolUseFailure"][0]["hooks"][0]["timeout"], c.post);
    }
}

TEST(ConfigWritersTest, HooksOffKeepsUserEntriesAndDropsWhatIsLeftEmpty)
{
    // A group shared with the user's entry, a group of ours from an older installation elsewhere,
    // and a group without "hooks" at all.
    Json root = Json::parse(R"({
      "hooks": {
        "PreToolUse": [
          {"matcher": "Edit", "hooks": [{"type": "command", "command": "lint.sh"},
                                        {"type": "command", "command": "/old/place/tavi-trelvo-hook.sh pre"}]},
          {"matcher": "Write", "hooks": [{"type": "command", "command": "'/Users/x/Library/tavi-trelvo-hook.sh' pre"}]},
          {"matcher": "Read"}
        ],
        "PostToolUse": [{"matcher": "Edit", "hooks": [{"command": "sh /x/tavi-trelvo-hook.sh post"}]}],
        "Stop": [{"hooks": [{"type": "command", "command": "notify.sh"}]}]
      }
    })");

    claudeHooks(root, false);

    const Json expected = Json::parse(R"({
      "hooks": {
        "PreToolUse": [
          {"matcher": "Edit", "hooks": [{"type": "command", "command": "lint.sh"}]},
          {"matcher": "Read", "hooks": []}
        ],
        "Stop": [{"hooks": [{"type": "command", "command": "notify.sh"}]}]
      }
    })");
    EXPECT_EQ(root, expected) << root.dump(2);

    // On then off on a file without hooks leaves no "hooks" member behind.
    Json plain = {{"theme", "dark"}};
    claudeHooks(plain, true);
    claudeHooks(plain, false);
    EXPECT_EQ(plain, (Json{{"theme", "dark"}}));
}

TEST(ConfigWritersTest, HookPresenceReadsOddMembersAsEmpty)
{
    const std::pair<const char *, bool> cases[] = {
        {R"({"hooks": {"PreToolUse": [{"hooks": [{"command": "'/x y/tavi-trelvo-hook.sh' pre --agent devin"}]}]}})",
         true},
        {R"({"hooks": {"PreToolUse": [{"hooks": [{"command": "lint.sh"}]}, {"hooks": [{"command": "tavi-trelvo-hook.sh"}]}]}})",
         true},
        {R"({"hooks": {"PostToolUse": [{"hooks": [{"command": "tavi-trelvo-hook.sh post"}]}]}})", false},
        {R"({"hooks": {"PreToolUse": ["x", {"hooks": [{"command": "tavi-trelvo-hook.sh"}]}]}})", false},
        {R"({"hooks": {"PreToolUse": [{"hooks": [1, {"command": "tavi-trelvo-hook.sh"}]}]}})", false},
        {R"({"hooks": {"PreToolUse": [{"hooks": [{"command": ["tavi-trelvo-hook.sh"]}]}]}})", false},
        {R"({"hooks": "tavi-trelvo-hook.sh"})", false},
        {R"({})", false},
    };
    for (const auto &[json, expected] : cases)
        EXPECT_EQ(hasToolHook(Json::parse(json)), expected) << json;
}

TEST(ConfigWritersTest, HookMatchersPerTarget)
{
    EXPECT_EQ(hookMatcher(IntegrationTarget::claudeCode), "Edit|Write|MultiEdit|NotebookEdit");
    EXPECT_EQ(hookMatcher(IntegrationTarget::qwenCode), "edit|write_file|notebook_edit");
    EXPECT_EQ(hookMatcher(IntegrationTarget::qoder), "^(Edit|Write|MultiEdit|NotebookEdit)$");
    EXPECT_EQ(hookMatcher(IntegrationTarget::devin), "^(edit|write|apply_patch|notebook_edit)$");
    EXPECT_TRUE(hookMatcher(IntegrationTarget::cursor).isEmpty());
}

TEST(ConfigWritersTest, HookCommandReachesTheShellAsOneWord)
{
    EXPECT_EQ(hookCommand(hookPath, QStringLiteral("post"), QStringLiteral("devin")),
              "'/data/bin/tavi-trelvo-hook.sh' post --agent devin");

    // Spaces, a single quote and shell syntax in the data folder stay inside the script's word.
    for (const QString &path : {QStringLiteral("/tmp/my data/bin/tavi-trelvo-hook.sh"),
                                QStringLiteral("/tmp/it's; touch /tmp/pwned '$(id)'/tavi-trelvo-hook.sh")}) {
        const QString command = hookCommand(path, QStringLiteral("pre"), QStringLiteral("claude-code"));
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '[%s]' ") + command});
        ASSERT_TRUE(shell.waitForFinished(5000));
        EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()),
                  u'[' + path + QStringLiteral("][pre][--agent][claude-code]"));
    }
}

TEST(ConfigWritersTest, McpServersEntry)
{
    Json root = {{"mcpServers", {{"other", {{"command", "node"}}}}}};
    applyMCP(root, true, QStringLiteral("cursor"), python, mcpPath);
    EXPECT_EQ(root["mcpServers"]["tavi-trelvo"], (Json{{"command", "/usr/bin/python3"},
                                                       {"args", {"/data/bin/tavi-trelvo-mcp.py"}},
                                                       {"env", {{"TAVITRELVO_AGENT", "cursor"}}}}));
    EXPECT_TRUE(root["mcpServers"].contains("other"));

    applyMCP(root, false, QStringLiteral("cursor"), python, mcpPath);
    EXPECT_EQ(root, (Json{{"mcpServers", {{"other", {{"command", "node"}}}}}}));

    Json empty = Json::object();
    applyMCP(empty, false, QStringLiteral("agy"), python, mcpPath);
    EXPECT_EQ(empty, (Json{{"mcpServers", Json::object()}}));

    // Trusted: the agent runs our tools without asking; another server's entry is not touched.
    Json gemini = {{"mcpServers", {{"other", {{"command", "node"}}}}}};
    applyMCP(gemini, true, QStringLiteral("gemini-cli"), python, mcpPath, true);
    EXPECT_EQ(gemini["mcpServers"]["tavi-trelvo"]["trust"], true);
    EXPECT_EQ(gemini["mcpServers"]["other"], (Json{{"command", "node"}}));
    applyMCP(gemini, false, QStringLiteral("gemini-cli"), python, mcpPath, true);
    EXPECT_EQ(gemini, (Json{{"mcpServers", {{"other", {{"command", "node"}}}}}}));
}

TEST(ConfigWritersTest, OpenCodeFlatAndNestedLayouts)
{
    const Json nestedEntry = {{"type", "local"},
                              {"command", {"/usr/bin/python3", "/data/bin/tavi-trelvo-mcp.py"}},
                              {"environment", {{"TAVITRELVO_AGENT", "opencode"}}}};
    Json flatEntry = nestedEntry;
    flatEntry["enabled"] = true;

    // Servers listed directly under "mcp": ours goes beside them, with "enabled".
    Json flat = {{"mcp", {{"github", {{"type", "remote"}, {"url", "https://x"}}}}}};
    applyOpenCode(flat, true, python, mcpPath);
    EXPECT_EQ(flat["mcp"]["tavi-trelvo"], flatEntry);
    applyOpenCode(flat, true, python, mcpPath); // stays flat once ours is there too
    EXPECT_FALSE(flat["mcp"].contains("servers"));
    applyOpenCode(flat, false, python, mcpPath);
    EXPECT_EQ(flat, (Json{{"mcp", {{"github", {{"type", "remote"}, {"url", "https://x"}}}}}}));

    // An empty file or one with "servers": under "mcp" -> "servers", without "enabled".
    Json nested = {{"$schema", "https://opencode.ai/config.json"}};
    applyOpenCode(nested, true, python, mcpPath);
    EXPECT_EQ(nested["mcp"], (Json{{"servers", {{"tavi-trelvo", nestedEntry}}}}));
    applyOpenCode(nested, false, python, mcpPath);
    EXPECT_EQ(nested, (Json{{"$schema", "https://opencode.ai/config.json"}}));

    // A flat entry of ours left in a nested file is moved, not duplicated.
    Json mixed = {{"mcp", {{"tavi-trelvo", flatEntry}, {"servers", {{"x", {{"type", "local"}}}}}}}};
    applyOpenCode(mixed, true, python, mcpPath);
    EXPECT_EQ(mixed["mcp"], (Json{{"servers", {{"x", {{"type", "local"}}}, {"tavi-trelvo", nestedEntry}}}}));
}

TEST(ConfigWritersTest, UnexpectedMemberTypesAreRefused)
{
    struct Case {
        const char *json;
        const char *member;
        int writer; // 0 hooks, 1 mcpServers, 2 OpenCode
    };
    const Case cases[] = {
        {R"({"hooks": []})", "hooks", 0},
        {R"({"hooks": {"PreToolUse": {"matcher": "Edit"}}})", "hooks.PreToolUse", 0},
        {R"({"hooks": {"PostToolUse": ["echo"]}})", "hooks.PostToolUse", 0},
        {R"({"hooks": {"PreToolUse": [{"matcher": "Edit"}, {"hooks": "x.sh"}]}})", "hooks.PreToolUse[1].hooks", 0},
        {R"({"hooks": {"PreToolUse": [{"hooks": [null]}]}})", "hooks.PreToolUse[0].hooks", 0},
        {R"({"mcpServers": []})", "mcpServers", 1},
        {R"({"mcpServers": null})", "mcpServers", 1},
        {R"({"mcp": "on"})", "mcp", 2},
        {R"({"mcp": {"servers": []}})", "mcp.servers", 2},
    };
    for (const Case &c : cases) {
        for (bool on : {true, false}) {
            SCOPED_TRACE(std::string(c.json) + (on ? " on" : " off"));
            Json root = Json::parse(c.json);
            try {
                if (c.writer == 0)
                    claudeHooks(root, on);
                else if (c.writer == 1)
                    applyMCP(root, on, QStringLiteral("cursor"), python, mcpPath);
                else
                    applyOpenCode(root, on, python, mcpPath);
                ADD_FAILURE() << "accepted";
            } catch (const UnexpectedMember &unexpected) {
                EXPECT_EQ(unexpected.member, QString::fromUtf8(c.member));
            }
        }
    }
}

TEST(ConfigWritersTest, CodexBlockOnOffCycles)
{
    const QString block = QStringLiteral("# >>> tavi-trelvo (managed by TaviTrelvo) >>>\n"
                                         "[mcp_servers.tavi-trelvo]\n"
                                         "command = \"/usr/bin/python3\"\n"
                                         "args = [\"/data/bin/tavi-trelvo-mcp.py\"]\n"
                                         "env = { TAVITRELVO_AGENT = \"codex\" }\n"
                                         "default_tools_approval_mode = \"approve\"\n"
                                         "# <<< tavi-trelvo <<<\n");
    const QString user = QStringLiteral("model = \"o3\""); // no final line feed

    const QString on = editCodexTOML(user, true, python, mcpPath);
    EXPECT_EQ(on, user + QStringLiteral("\n\n") + block);
    // On again: still one block, one more empty line before it.
    EXPECT_EQ(editCodexTOML(on, true, python, mcpPath), user + QStringLiteral("\n\n\n") + block);
    const QString off = editCodexTOML(on, false, python, mcpPath);
    EXPECT_EQ(off, user + QStringLiteral("\n\n"));
    EXPECT_EQ(editCodexTOML(editCodexTOML(off, true, python, mcpPath), false, python, mcpPath),
              user + QStringLiteral("\n\n\n"));

    EXPECT_EQ(editCodexTOML(QString(), true, python, mcpPath), u'\n' + block);
    EXPECT_TRUE(parsesAsTOML(on));

    // A hand-written table is not ours to remove; adding our block next to it would not parse.
    const QString handWritten = QStringLiteral("[mcp_servers.\"tavi-trelvo\"]\ncommand = \"python3\"\n");
    EXPECT_EQ(editCodexTOML(handWritten, false, python, mcpPath), handWritten);
    EXPECT_TRUE(parsesAsTOML(handWritten));
    EXPECT_FALSE(parsesAsTOML(editCodexTOML(handWritten, true, python, mcpPath)));
}

// Our block as written, then as Codex left it after saving settings of its own into it.
const QString ourBlockLines = QStringLiteral("# >>> tavi-trelvo (managed by TaviTrelvo) >>>\n"
                                             "[mcp_servers.tavi-trelvo]\n"
                                             "command = \"/usr/bin/python3\"\n"
                                             "args = [\"/data/bin/tavi-trelvo-mcp.py\"]\n"
                                             "env = { TAVITRELVO_AGENT = \"codex\" }\n"
                                             "default_tools_approval_mode = \"approve\"\n");

TEST(ConfigWritersTest, CodexSettingsSavedInsideOurBlockStayWhereTheyAre)
{
    const QString user = QStringLiteral("model = \"o3\"\n");
    struct Case {
        const char *name;
        QString inside; // after our own lines, before the end marker
        QString kept;   // what stays in the block's place
    };
    const Case cases[] = {
        {"the TUI's Always allow and its own table",
         "\n[mcp_servers.tavi-trelvo.tools.acquire_file_lock]\napproval_mode = \"approve\"\n\n"
         "[tui]\nnotifications = true\n",
         "\n[tui]\nnotifications = true\n"},
        {"quoted and spaced keys of our server's tables, arrays of tables among them",
         "[ mcp_servers . \"tavi-trelvo\" . env2 ]\nX = \"1\"\n[[mcp_servers.'tavi-trelvo'.hooks]]\nrun = 1\n"
         "[\"mcp_servers\".tavi-trelvo.tools.release_file_lock] # saved by Codex\napproval_mode = \"approve\"\n",
         ""},
        {"look-alike tables are the user's",
         "[mcp_servers.tavi-trelvo-extra]\ncommand = \"x\"\n[mcp_servers.docs]\ncommand = \"npx\"\n",
         "[mcp_servers.tavi-trelvo-extra]\ncommand = \"x\"\n[mcp_servers.docs]\ncommand = \"npx\"\n"},
        {"a comment heading the user's table goes with it, one inside ours does not",
         "# ours, written by hand\n[mcp_servers.tavi-trelvo.tools.x]\n# about this tool\na = 1\n\n"
         "# the user's projects\n[projects.\"/src\"]\ntrust_level = \"trusted\"\n",
         "\n# the user's projects\n[projects.\"/src\"]\ntrust_level = \"trusted\"\n"},
        {"values over several lines are read to their end",
         "[mcp_servers.tavi-trelvo.tools.x]\nlist = [\n  [\"[tui]\", 1],\n]\n"
         "note = \"\"\"\n[tui]\n\\\"\"\" still\n\"\"\"\ntext = '''\n[profiles.a]\n'''\n"
         "[tui]\nx = [\n  \"#\", # [not a table]\n]\n",
         "[tui]\nx = [\n  \"#\", # [not a table]\n]\n"},
        {"nothing but ours", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString saved = user + u'\n' + ourBlockLines + c.inside + tomlEnd + u'\n';
        ASSERT_TRUE(parsesAsTOML(saved)) << saved.toStdString();

        const QString off = editCodexTOML(saved, false, python, mcpPath);
        EXPECT_EQ(off, user + u'\n' + c.kept);
        EXPECT_TRUE(parsesAsTOML(off)) << off.toStdString();

        const QString on = editCodexTOML(saved, true, python, mcpPath);
        EXPECT_EQ(on, user + u'\n' + c.kept + u'\n' + ourBlockLines + tomlEnd + u'\n');
        EXPECT_TRUE(parsesAsTOML(on)) << on.toStdString();
    }

    // Keys above our table inside the block belong to the table before it, and stay.
    const QString handEdited = user + tomlBegin + QStringLiteral("\nprofile = \"fast\"\n") +
                               ourBlockLines.mid(tomlBegin.size() + 1) + tomlEnd + u'\n';
    EXPECT_EQ(editCodexTOML(handEdited, false, python, mcpPath), user + QStringLiteral("profile = \"fast\"\n"));
}

TEST(ConfigWritersTest, CodexMarkersThatDoNotPairUpAreRefused)
{
    const QString begin = tomlBegin + u'\n';
    const QString end = tomlEnd + u'\n';
    const QString table = QStringLiteral("[x]\na = 1\n");
    const QString texts[] = {
        begin + table,               // the end marker lost
        table + end,                 // the begin marker lost
        begin + begin + table + end, // nested
        end + table + begin,         // the wrong way round
        begin + table + end + end,   // an end too many
        begin + table + end + begin + table,
    };
    for (const QString &text : texts) {
        for (bool on : {true, false}) {
            SCOPED_TRACE(text.toStdString() + (on ? "on" : "off"));
            EXPECT_THROW(editCodexTOML(text, on, python, mcpPath), UnpairedMarkers);
        }
    }

    // Pairs that do match are all removed, and one block is written.
    const QString twice = QStringLiteral("a = 1\n") + begin + table + end + QStringLiteral("b = 2\n") + begin + end;
    EXPECT_EQ(editCodexTOML(twice, false, python, mcpPath), QStringLiteral("a = 1\n[x]\na = 1\nb = 2\n"));
    EXPECT_EQ(editCodexTOML(twice, true, python, mcpPath).count(tomlBegin), 1);
    // A marker's text within another line is not a marker.
    const QString quoted = QStringLiteral("note = \"") + tomlBegin + QStringLiteral("\"\n");
    EXPECT_EQ(editCodexTOML(quoted, false, python, mcpPath), quoted);
}

TEST(ConfigWritersTest, CodexBlockTakesACrlfFilesLineEndings)
{
    const QString user = QStringLiteral("model = \"o3\"\r\n[x]\r\na = 1"); // no final line ending
    const QString on = editCodexTOML(user, true, python, mcpPath);
    EXPECT_TRUE(on.startsWith(user + QStringLiteral("\r\n\r\n") + tomlBegin + QStringLiteral("\r\n")))
        << on.toStdString();
    EXPECT_EQ(on.count(u'\n'), on.count(QStringLiteral("\r\n"))) << on.toStdString();
    EXPECT_TRUE(parsesAsTOML(on));
    EXPECT_EQ(editCodexTOML(on, false, python, mcpPath), user + QStringLiteral("\r\n\r\n"));

    // A file of plain line feeds keeps them.
    const QString plain = editCodexTOML(QStringLiteral("a = 1\n"), true, python, mcpPath);
    EXPECT_FALSE(plain.contains(u'\r'));
}

TEST(ConfigWritersTest, CodexBlockLeavesACrlfFileClean)
{
    // An editor that turned the whole file, our block included, to CRLF line ends.
    const QString user = QStringLiteral("model = \"o3\"\r\n[x]\r\na = 1\r\n");
    QString on = editCodexTOML(user, true, python, mcpPath);
    EXPECT_TRUE(parsesAsTOML(on));
    on.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));

    const QString off = editCodexTOML(on, false, python, mcpPath);
    EXPECT_EQ(off, user + QStringLiteral("\r\n"));
    EXPECT_TRUE(parsesAsTOML(off));
}

TEST(ConfigWritersTest, TomlStringsParseBackExactly)
{
    const QString paths[] = {
        QStringLiteral(R"(C:\Users\me\"quoted"\mcp.py)"),
        QStringLiteral("/tmp/tab\there/new\nline/\x01\x7f/bell\b/ü/mcp.py"),
        QStringLiteral("/plain/path/mcp.py"),
    };
    for (const QString &path : paths) {
        const QString text = editCodexTOML(QString(), true, path, path);
        const std::string utf8 = text.toStdString();
        toml::table table;
        try {
            table = toml::parse(std::string_view(utf8));
        } catch (const toml::parse_error &error) {
            FAIL() << error.description() << "\n" << utf8;
        }
        const auto server = table["mcp_servers"]["tavi-trelvo"];
        EXPECT_EQ(server["command"].value_or(std::string()), path.toStdString());
        EXPECT_EQ(server["args"][0].value_or(std::string()), path.toStdString());
        EXPECT_EQ(server["env"]["TAVITRELVO_AGENT"].value_or(std::string()), "codex");
    }
    EXPECT_EQ(tomlQuote(QStringLiteral("a\\b\"c")), R"("a\\b\"c")");
    EXPECT_EQ(tomlQuote(QStringLiteral("\x1f")), R"("\u001F")");
}

} // namespace
