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
const QString codexConfig = QStringLiteral("/home/u/.codex/config.toml");
const CodexBlock codex{python, mcpPath, hookPath, codexConfig};

void claudeHooks(Json &root, bool on)
{
    applyToolHooks(root, on, IntegrationTarget::claudeCode,
                   [](const QString &mode) { return hookCommand(hookPath, mode, QStringLiteral("claude-code")); });
}

Json ourGroup(const char *mode, int timeout)
{
    return {{"matcher", "Edit|Write|MultiEdit|NotebookEdit|Bash"},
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

TEST(ConfigWritersTest, EachHookTargetGetsItsEventsAndTimeoutsInTheUnitItReads)
{
    struct Event {
        const char *key;
        const char *mode;
        int timeout;
    };
    struct Case {
        IntegrationTarget target;
        std::vector<Event> events; // as written
    };
    const std::vector<Event> seconds = {
        {"PreToolUse", "pre", 120}, {"PostToolUse", "post", 15}, {"PostToolUseFailure", "post", 15}};
    const Case cases[] = {
        {IntegrationTarget::claudeCode, seconds},
        {IntegrationTarget::qoder, seconds},
        {IntegrationTarget::devin, seconds},
        // Milliseconds, which every Qwen Code release reads as such; it waits 60 s at most.
        {IntegrationTarget::qwenCode,
         {{"PreToolUse", "pre", 60000}, {"PostToolUse", "post", 15000}, {"PostToolUseFailure", "post", 15000}}},
        // Milliseconds, under Gemini CLI's own event names; it has no event for a failed tool.
        {IntegrationTarget::geminiCLI, {{"BeforeTool", "pre", 120000}, {"AfterTool", "post", 15000}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target.agentName().toStdString());
        Json root = Json::object();
        applyToolHooks(root, true, c.target,
                       [&](const QString &mode) { return hookCommand(hookPath, mode, c.target.agentName()); });
        ASSERT_EQ(root["hooks"].size(), c.events.size()) << root.dump(2);
        for (const Event &event : c.events) {
            const Json &group = root["hooks"][event.key][0];
            EXPECT_EQ(group["matcher"], toStd(hookMatcher(c.target))) << event.key;
            EXPECT_EQ(group["hooks"][0]["timeout"], event.timeout) << event.key;
            EXPECT_EQ(group["hooks"][0]["command"],
                      toStd(hookCommand(hookPath, QString::fromLatin1(event.mode), c.target.agentName())))
                << event.key;
        }
        EXPECT_TRUE(hasToolHook(root, c.target));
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
        EXPECT_EQ(hasToolHook(Json::parse(json), IntegrationTarget::devin), expected) << json;

    // Gemini CLI's pre-edit event is its own.
    const Json gemini = Json::parse(R"({"hooks": {"BeforeTool": [{"hooks": [{"command": "tavi-trelvo-hook.sh"}]}]}})");
    EXPECT_TRUE(hasToolHook(gemini, IntegrationTarget::geminiCLI));
    EXPECT_FALSE(hasToolHook(gemini, IntegrationTarget::claudeCode));
}

TEST(ConfigWritersTest, HookMatchersPerTarget)
{
    EXPECT_EQ(hookMatcher(IntegrationTarget::claudeCode), "Edit|Write|MultiEdit|NotebookEdit|Bash");
    EXPECT_EQ(hookMatcher(IntegrationTarget::qwenCode), "edit|write_file|notebook_edit|run_shell_command");
    EXPECT_EQ(hookMatcher(IntegrationTarget::qoder), "^(Edit|Write|MultiEdit|NotebookEdit)$");
    EXPECT_EQ(hookMatcher(IntegrationTarget::devin), "^(edit|write|apply_patch|notebook_edit)$");
    EXPECT_EQ(hookMatcher(IntegrationTarget::geminiCLI), "^(write_file|replace|run_shell_command)$");
    EXPECT_EQ(hookMatcher(IntegrationTarget::codexCLI), "^(apply_patch|Bash)$");
    EXPECT_TRUE(hookMatcher(IntegrationTarget::cursor).isEmpty());
    EXPECT_TRUE(hookMatcher(IntegrationTarget::openCode).isEmpty()); // its plugin knows the tools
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

TEST(ConfigWritersTest, OpenCodePluginEntryComesAfterTheUsersOwnAndGoesAlone)
{
    const QString plugin = QStringLiteral("/data/bin/tavi-trelvo-opencode.js");
    const Json users = {"opencode-wakatime", {"@me/plugin", {{"level", 2}}}};
    // Entries of ours from an older data folder, plain and with options, are replaced.
    Json root = {{"plugin",
                  {"opencode-wakatime",
                   "/old/bin/tavi-trelvo-opencode.js",
                   {"@me/plugin", {{"level", 2}}},
                   {"file:///x/tavi-trelvo-opencode.js", Json::object()}}},
                 {"theme", "dark"}};
    applyOpenCodePlugin(root, true, plugin);
    applyOpenCodePlugin(root, true, plugin);
    Json expected = users;
    expected.push_back("/data/bin/tavi-trelvo-opencode.js");
    EXPECT_EQ(root["plugin"], expected);
    EXPECT_TRUE(hasOpenCodePlugin(root));

    applyOpenCodePlugin(root, false, plugin);
    EXPECT_EQ(root, (Json{{"plugin", users}, {"theme", "dark"}}));
    EXPECT_FALSE(hasOpenCodePlugin(root));

    Json alone = Json::object();
    applyOpenCodePlugin(alone, true, plugin);
    EXPECT_EQ(alone, (Json{{"plugin", {"/data/bin/tavi-trelvo-opencode.js"}}}));
    applyOpenCodePlugin(alone, false, plugin);
    EXPECT_EQ(alone, Json::object());

    EXPECT_FALSE(hasOpenCodePlugin(Json::parse(R"({"plugin": "tavi-trelvo-opencode.js"})")));
    EXPECT_FALSE(hasOpenCodePlugin(Json::parse(R"({"plugin": [["x", "tavi-trelvo-opencode.js"]]})")));
}

TEST(ConfigWritersTest, UnexpectedMemberTypesAreRefused)
{
    struct Case {
        const char *json;
        const char *member;
        int writer; // 0 hooks, 1 mcpServers, 2 OpenCode's MCP entry, 3 OpenCode's plugin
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
        {R"({"plugin": "x.js"})", "plugin", 3},
        {R"({"plugin": {"x.js": true}})", "plugin", 3},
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
                else if (c.writer == 2)
                    applyOpenCode(root, on, python, mcpPath);
                else
                    applyOpenCodePlugin(root, on, QStringLiteral("/data/bin/tavi-trelvo-opencode.js"));
                ADD_FAILURE() << "accepted";
            } catch (const UnexpectedMember &unexpected) {
                EXPECT_EQ(unexpected.member, QString::fromUtf8(c.member));
            }
        }
    }
}

// Our block's lines as written into a file where `place` hook groups of the user's come before ours
// under each event, without the end marker.
QString ourBlockLines(int place = 0)
{
    const QString pre = QStringLiteral("'/data/bin/tavi-trelvo-hook.sh' pre --agent codex");
    const QString post = QStringLiteral("'/data/bin/tavi-trelvo-hook.sh' post --agent codex");
    const QString n = QString::number(place);
    return QStringLiteral("# >>> tavi-trelvo (managed by TaviTrelvo) >>>\n"
                          "[mcp_servers.tavi-trelvo]\n"
                          "command = \"/usr/bin/python3\"\n"
                          "args = [\"/data/bin/tavi-trelvo-mcp.py\"]\n"
                          "env = { TAVITRELVO_AGENT = \"codex\" }\n"
                          "default_tools_approval_mode = \"approve\"\n"
                          "[[hooks.PreToolUse]]\n"
                          "matcher = \"^(apply_patch|Bash)$\"\n"
                          "[[hooks.PreToolUse.hooks]]\n"
                          "type = \"command\"\n"
                          "command = \"'/data/bin/tavi-trelvo-hook.sh' pre --agent codex\"\n"
                          "timeout = 120\n"
                          "[[hooks.PostToolUse]]\n"
                          "matcher = \"^(apply_patch|Bash)$\"\n"
                          "[[hooks.PostToolUse.hooks]]\n"
                          "type = \"command\"\n"
                          "command = \"'/data/bin/tavi-trelvo-hook.sh' post --agent codex\"\n"
                          "timeout = 15\n"
                          "[hooks.state.\"/home/u/.codex/config.toml:pre_tool_use:") +
           n + QStringLiteral(":0\"]\ntrusted_hash = \"") +
           codexHookHash(QStringLiteral("pre_tool_use"), QStringLiteral("^(apply_patch|Bash)$"), pre, 120) +
           QStringLiteral("\"\n[hooks.state.\"/home/u/.codex/config.toml:post_tool_use:") + n +
           QStringLiteral(":0\"]\ntrusted_hash = \"") +
           codexHookHash(QStringLiteral("post_tool_use"), QStringLiteral("^(apply_patch|Bash)$"), post, 15) +
           QStringLiteral("\"\n");
}

TEST(ConfigWritersTest, CodexTrustHashIsTheOneCodexComputes)
{
    // As Codex 0.177.4's app-server reported them (hooks/list, currentHash) for these two hooks.
    EXPECT_EQ(codexHookHash(QStringLiteral("pre_tool_use"), QStringLiteral(".*"),
                            QStringLiteral("/tmp/i-sbx/rec.sh codex pre"), 120),
              "sha256:ca4466014cc9e80be7e639924542f58d181c4c8d2ac399bad2f68e02cafca3ce");
    EXPECT_EQ(codexHookHash(QStringLiteral("post_tool_use"), QStringLiteral(".*"),
                            QStringLiteral("/tmp/i-sbx/rec.sh codex post"), 15),
              "sha256:16fe74a3359ab8499c2f40dfcd8ba1bceeedf3c6342942159f9613184c14bf13");
}

TEST(ConfigWritersTest, CodexBlockOnOffCycles)
{
    const QString block = ourBlockLines() + tomlEnd + u'\n';
    const QString user = QStringLiteral("model = \"o3\""); // no final line feed

    const QString on = editCodexTOML(user, true, codex);
    EXPECT_EQ(on, user + QStringLiteral("\n\n") + block);
    EXPECT_TRUE(hasCodexHook(on, codexConfig));
    // On again: still one block, one more empty line before it.
    EXPECT_EQ(editCodexTOML(on, true, codex), user + QStringLiteral("\n\n\n") + block);
    const QString off = editCodexTOML(on, false, codex);
    EXPECT_EQ(off, user + QStringLiteral("\n\n"));
    EXPECT_EQ(editCodexTOML(editCodexTOML(off, true, codex), false, codex), user + QStringLiteral("\n\n\n"));

    EXPECT_EQ(editCodexTOML(QString(), true, codex), u'\n' + block);
    EXPECT_TRUE(parsesAsTOML(on));

    // A hand-written table is not ours to remove; adding our block next to it would not parse.
    const QString handWritten = QStringLiteral("[mcp_servers.\"tavi-trelvo\"]\ncommand = \"python3\"\n");
    EXPECT_EQ(editCodexTOML(handWritten, false, codex), handWritten);
    EXPECT_TRUE(parsesAsTOML(handWritten));
    EXPECT_FALSE(parsesAsTOML(editCodexTOML(handWritten, true, codex)));
    EXPECT_FALSE(hasCodexHook(handWritten, codexConfig)); // an MCP entry alone is advisory
}

TEST(ConfigWritersTest, CodexHooksTakeTheirPlaceAfterTheUsersOwnAndOffKeepsThose)
{
    const QString user = QStringLiteral("[[hooks.PreToolUse]]\nmatcher = \"Bash\"\n"
                                        "[[hooks.PreToolUse.hooks]]\ntype = \"command\"\ncommand = \"audit.sh\"\n"
                                        "[[hooks.PreToolUse]]\nmatcher = \"*\"\n"
                                        "[[hooks.PreToolUse.hooks]]\ntype = \"command\"\ncommand = \"log.sh\"\n"
                                        "[[hooks.PostToolUse]]\n"
                                        "[[hooks.PostToolUse.hooks]]\ntype = \"command\"\ncommand = \"log.sh\"\n"
                                        "[hooks.state.\"/home/u/.codex/config.toml:pre_tool_use:0:0\"]\n"
                                        "trusted_hash = \"sha256:users\"\n");
    const QString on = editCodexTOML(user, true, codex);
    ASSERT_TRUE(parsesAsTOML(on)) << on.toStdString();
    const std::string utf8 = on.toStdString();
    const toml::table root = toml::parse(std::string_view(utf8));
    const toml::table &state = *root["hooks"]["state"].as_table();
    // Ours are third under PreToolUse and second under PostToolUse: so are their trust keys.
    EXPECT_TRUE(state.contains("/home/u/.codex/config.toml:pre_tool_use:2:0"));
    EXPECT_TRUE(state.contains("/home/u/.codex/config.toml:post_tool_use:1:0"));
    EXPECT_EQ(state.size(), 3u);
    EXPECT_TRUE(hasCodexHook(on, codexConfig));

    // What Codex saves into our block (a user's hook trusted from its /hooks view, our hook
    // switched off there) stays with the table it belongs to.
    QString saved = on;
    saved.replace(QStringLiteral("timeout = 15\n"),
                  QStringLiteral("timeout = 15\n[hooks.state.\"/home/u/.codex/config.toml:post_tool_use:0:0\"]\n"
                                 "trusted_hash = \"sha256:users2\"\n"));
    saved.replace(QStringLiteral(":pre_tool_use:2:0\"]\n"), QStringLiteral(":pre_tool_use:2:0\"]\nenabled = false\n"));
    ASSERT_TRUE(parsesAsTOML(saved)) << saved.toStdString();
    EXPECT_FALSE(hasCodexHook(saved, codexConfig));
    EXPECT_EQ(editCodexTOML(saved, false, codex),
              user + QStringLiteral("\n[hooks.state.\"/home/u/.codex/config.toml:post_tool_use:0:0\"]\n"
                                    "trusted_hash = \"sha256:users2\"\n"));
    EXPECT_TRUE(hasCodexHook(editCodexTOML(saved, true, codex), codexConfig));
}

TEST(ConfigWritersTest, CodexHookCountsOnlyWhileCodexWouldRunIt)
{
    const QString on = editCodexTOML(QStringLiteral("model = \"o3\"\n"), true, codex);
    const QString userGroup = QStringLiteral("[[hooks.PreToolUse]]\n[[hooks.PreToolUse.hooks]]\ncommand = \"x.sh\"\n");
    struct Case {
        const char *name;
        QString text;
        QString configPath;
        bool expected;
    };
    const Case cases[] = {
        {"as written", on, codexConfig, true},
        {"another spelling of the file's path", on, QStringLiteral("/home/u/.codex/../.codex/config.toml"), false},
        {"a group of the user's now stands before ours", userGroup + on, codexConfig, false},
        {"the hook script moved",
         QString(on).replace(QStringLiteral("/data/bin/tavi-trelvo-hook.sh' pre"),
                             QStringLiteral("/elsewhere/tavi-trelvo-hook.sh' pre")),
         codexConfig, false},
        {"another timeout", QString(on).replace(QStringLiteral("timeout = 120"), QStringLiteral("timeout = 60")),
         codexConfig, false},
        {"switched off in Codex",
         QString(on).replace(QStringLiteral("0:0\"]\ntrusted"), QStringLiteral("0:0\"]\nenabled = false\ntrusted")),
         codexConfig, false},
        {"not TOML", on + QStringLiteral("[[["), codexConfig, false},
        {"no hooks", QStringLiteral("[mcp_servers.tavi-trelvo]\ncommand = \"python3\"\n"), codexConfig, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hasCodexHook(c.text, c.configPath), c.expected) << c.name;
}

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
        const QString saved = user + u'\n' + ourBlockLines() + c.inside + tomlEnd + u'\n';
        ASSERT_TRUE(parsesAsTOML(saved)) << saved.toStdString();

        const QString off = editCodexTOML(saved, false, codex);
        EXPECT_EQ(off, user + u'\n' + c.kept);
        EXPECT_TRUE(parsesAsTOML(off)) << off.toStdString();

        const QString on = editCodexTOML(saved, true, codex);
        EXPECT_EQ(on, user + u'\n' + c.kept + u'\n' + ourBlockLines() + tomlEnd + u'\n');
        EXPECT_TRUE(parsesAsTOML(on)) << on.toStdString();
    }

    // Keys above our table inside the block belong to the table before it, and stay.
    const QString handEdited = user + tomlBegin + QStringLiteral("\nprofile = \"fast\"\n") +
                               ourBlockLines().mid(tomlBegin.size() + 1) + tomlEnd + u'\n';
    EXPECT_EQ(editCodexTOML(handEdited, false, codex), user + QStringLiteral("profile = \"fast\"\n"));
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
            EXPECT_THROW(editCodexTOML(text, on, codex), UnpairedMarkers);
        }
    }

    // Pairs that do match are all removed, and one block is written.
    const QString twice = QStringLiteral("a = 1\n") + begin + table + end + QStringLiteral("b = 2\n") + begin + end;
    EXPECT_EQ(editCodexTOML(twice, false, codex), QStringLiteral("a = 1\n[x]\na = 1\nb = 2\n"));
    EXPECT_EQ(editCodexTOML(twice, true, codex).count(tomlBegin), 1);
    // A marker's text within another line is not a marker.
    const QString quoted = QStringLiteral("note = \"") + tomlBegin + QStringLiteral("\"\n");
    EXPECT_EQ(editCodexTOML(quoted, false, codex), quoted);
}

TEST(ConfigWritersTest, CodexBlockTakesACrlfFilesLineEndings)
{
    const QString user = QStringLiteral("model = \"o3\"\r\n[x]\r\na = 1"); // no final line ending
    const QString on = editCodexTOML(user, true, codex);
    EXPECT_TRUE(on.startsWith(user + QStringLiteral("\r\n\r\n") + tomlBegin + QStringLiteral("\r\n")))
        << on.toStdString();
    EXPECT_EQ(on.count(u'\n'), on.count(QStringLiteral("\r\n"))) << on.toStdString();
    EXPECT_TRUE(parsesAsTOML(on));
    EXPECT_EQ(editCodexTOML(on, false, codex), user + QStringLiteral("\r\n\r\n"));

    // A file of plain line feeds keeps them.
    const QString plain = editCodexTOML(QStringLiteral("a = 1\n"), true, codex);
    EXPECT_FALSE(plain.contains(u'\r'));
}

TEST(ConfigWritersTest, CodexBlockLeavesACrlfFileClean)
{
    // An editor that turned the whole file, our block included, to CRLF line ends.
    const QString user = QStringLiteral("model = \"o3\"\r\n[x]\r\na = 1\r\n");
    QString on = editCodexTOML(user, true, codex);
    EXPECT_TRUE(parsesAsTOML(on));
    on.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));

    const QString off = editCodexTOML(on, false, codex);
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
        const QString text = editCodexTOML(QString(), true, {path, path, hookPath, codexConfig});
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
