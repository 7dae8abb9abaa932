// The native hook client reads an agent's hook input as it streams in; whatever the pieces it
// arrives in, it must take the same files from it as the Python program of the hook (its
// fallback), and refuse the same inputs. Each case is checked against that program itself.
#include "hookclient/HookInput.h"
#include "hookclient/ToolCallReader.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

// What a reading of one input came to: the files, or that it was refused (and how).
json nativeReading(const std::string &input, std::size_t piece)
{
    tt::hook::ToolCallReader reader;
    try {
        for (std::size_t at = 0; at < input.size(); at += piece)
            reader.feed(std::string_view(input).substr(at, piece));
        reader.finish();
    } catch (const std::invalid_argument &) {
        return "unreadable";
    }
    try {
        return json{{"files", tt::hook::editedFiles(reader.call())},
                    {"tool", tt::hook::toolName(reader.call())},
                    {"review", reader.call().reviewOnly}};
    } catch (const tt::hook::TooLarge &) {
        return "too large";
    }
}

json pythonReadings(const std::vector<std::string> &inputs)
{
    json hexed = json::array();
    for (const std::string &input : inputs)
        hexed.push_back(QByteArray::fromStdString(input).toHex().toStdString());
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-I"), QStringLiteral("-S"), QStringLiteral("-c"), QStringLiteral(R"(
import binascii, importlib.util, json, sys
found = importlib.util.spec_from_file_location("hook", sys.argv[1])
hook = importlib.util.module_from_spec(found)
found.loader.exec_module(hook)
out = []
for hexed in json.load(sys.stdin):
    try:
        data = hook.parse_json(binascii.unhexlify(hexed))
        if not isinstance(data, dict):
            raise ValueError("not a JSON object")
        out.append({"files": hook.edited_files(data), "tool": hook.tool_name(data),
                    "review": data.get("review_only") is True})
    except (ValueError, RecursionError):
        out.append("unreadable")
    except hook.TooLarge:
        out.append("too large")
print(json.dumps(out))
)"),
                  QStringLiteral(TT_SOURCE_DIR "/Scripts/tavi-trelvo-hook.py")});
    python.write(QByteArray::fromStdString(hexed.dump()));
    python.closeWriteChannel();
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return json::array();
    }
    return json::parse(python.readAllStandardOutput().toStdString());
}

std::string nested(int depth)
{
    return R"({"cwd":"/w","tool_input":{"file_path":"a","x":)" + std::string(std::size_t(depth), '[') +
           std::string(std::size_t(depth), ']') + "}}";
}

TEST(HookInputTest, EveryInputReadsAsThePythonProgramReadsIt)
{
    std::string manyPaths = R"({"cwd":"/w","tool_input":{"paths":[)";
    for (int i = 0; i < 40000; ++i)
        manyPaths += (i ? ",\"" : "\"") + std::string(100, 'p') + std::to_string(i) + "\"";
    manyPaths += "]}}";
    const std::vector<std::string> inputs{
        // Accepted: which files
        R"({"cwd":"/w","tool_name":"Edit","tool_input":{"file_path":"a.txt","old_string":"x","new_string":"y"}})",
        R"({"tool_input":{"file_path":"/a"},"cwd":"/w","tool_input":{"file_path":"/b"}})", // the last counts
        R"({"cwd":"/w","tool_input":{"file_path":"/a","path":"/p","file_path":"/b"}})",
        R"({"cwd":"/w","tool_input":null,"toolInput":{"file_path":"/other"}})", // the first spelling counts
        R"({"cwd":"/w","toolInput":{"filePath":"/second"}})",
        R"({"cwd":"/w","tool_input":{"\u0066ile_path":"/escaped key","paths":["x",1,["y"],null,"z"]}})",
        R"({"cwd":"/w","tool_input":{"edits":[{"file_path":"/e1","file_path":"/e2"},{"path":["/e3","/e4"]},7,[]]}})",
        R"({"cwd":"/w","tool_input":{"edits":[{"file_path":"/dropped"}],"edits":[{"path":"/kept"}]}})",
        // Patches: headers at the start of a line only, every line end, blanks around the path
        R"({"cwd":"/w","tool_name":"ApplyPatch","tool_input":{"input":"*** Add File: a\r\n*** Update File: b\rx *** Add File: no\u2028*** Delete File:  c \t\u2029*** Move to: d\u0085*** Add File:\u000b*** Add File: e\f"}})",
        R"({"cwd":"/w","tool_input":"*** Update File: whole.txt\n","tool_name":"apply_patch"})",
        R"({"cwd":"/w","tool_input":{"patchText":"*** Add File: p.txt"},"tool_name":"patch"})",
        R"({"cwd":"/w","tool_input":{"input":"*** Add File: no.txt"},"tool_name":5,"toolName":"apply_patch"})",
        R"({"cwd":"/w","tool_input":{"input":"*** Add File: no.txt","file_path":"/f"},"tool_name":"Write"})",
        R"({"cwd":"/w","tool_input":{"input":"*** Add File: dropped","input":"*** Add File: kept"},"tool_name":"apply_patch"})",
        // Codex: the patch under "command"; a shell command is no patch
        R"({"cwd":"/w","tool_name":"apply_patch","tool_input":{"command":"*** Begin Patch\n*** Add File: new.txt\n+one\n*** End Patch\n"}})",
        R"({"cwd":"/w","tool_name":"Bash","tool_input":{"command":"*** Add File: no.txt","file_path":"/f"}})",
        // A recorded review: only a root "review_only" of true, the last one counting
        R"({"cwd":"/w","review_only":true,"tool_name":"apply_patch","tool_input":{"command":"*** Add File: r.txt"}})",
        R"({"cwd":"/w","review_only":true,"review_only":false,"tool_input":{"file_path":"/r"}})",
        R"({"cwd":"/w","review_only":false,"review_only":true,"tool_input":{"file_path":"/r"}})",
        R"({"cwd":"/w","review_only":1,"tool_input":{"file_path":"/r","review_only":true}})",
        R"({"cwd":"/w","review_only":"true","x":true,"tool_input":{"file_path":"/r"}})",
        R"({"cwd":"/w","review_only":[true],"tool_input":{"file_path":"/r"}})",
        R"({"cwd":"/w","review_only":{"review_only":true},"tool_input":{"file_path":"/r"}})",
        // Values Python reads: constants, numbers, lone surrogates in a text not used as a path
        R"({"cwd":"/w","n":[NaN,Infinity,-Infinity,-0,1.5e-3,12E+2,1e400,123456789012345678901234567890],"tool_input":{"file_path":"/n"}})",
        R"({"cwd":"/w","tool_input":{"file_path":"/s","content":"\ud800 \udc00 \ud800\u0041 \ud83d\ude00 \ud800\ud800"}})",
        "{\"cwd\":\"/w\",\"tool_input\":{\"file_path\":\"/\xc3\xbcn\xc3\xaf \xf0\x9f\x98\x80\"}} \r\n\t",
        nested(900),
        // Refused
        "",
        "   ",
        "[1]",
        "\"text\"",
        "{} x",
        "{}{}",
        R"({"a":1,})",
        R"({"a":1 // no comments
})",
        "{'a':1}",
        "\xef\xbb\xbf{}",
        "{\"a\":\"\x01\"}",
        "{\"a\":\"\xff\"}",
        "{\"a\":\"\xc0\xaf\"}",
        "{\"a\":\"\xed\xa0\x80\"}",
        "{\"a\":\"\xf4\x90\x80\x80\"}",
        R"({"a":01})",
        R"({"a":1.})",
        R"({"a":-})",
        R"({"a":tru})",
        R"({"a":"open)",
        R"({"a":"\x"})",
        R"({"a":"\u12"})",
        R"({"a" 1})",
        R"({"a":[1 2]})",
        R"({"a":[}])",
        R"({1:2})",
        nested(1500),
        // More paths than the hook keeps
        manyPaths,
    };
    const json python = pythonReadings(inputs);
    ASSERT_EQ(python.size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(
            json::binary({inputs[i].begin(), inputs[i].begin() + std::min<std::size_t>(inputs[i].size(), 200)}).dump());
        for (const std::size_t piece : {inputs[i].size() + 1, std::size_t(1), std::size_t(7)}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(nativeReading(inputs[i], piece).dump(), python[i].dump());
        }
    }
}

} // namespace
