// The native hook client must read tool inputs exactly as the Python program of the hook (its
// fallback) does: each rule is checked against python3 itself on the same inputs.
#include "hookclient/HookPaths.h"
#include "hookclient/HookText.h"
#include "hookclient/Sha256.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Runs `program` under python3 -I -S with `input` as JSON on standard input; returns its JSON
// answer.
json python(const char *program, const json &input,
            const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("python3"),
                  {QStringLiteral("-I"), QStringLiteral("-S"), QStringLiteral("-c"), QString::fromLatin1(program)});
    process.write(QByteArray::fromStdString(input.dump()));
    process.closeWriteChannel();
    if (!process.waitForFinished(20000) || process.exitCode() != 0) {
        ADD_FAILURE() << process.readAllStandardError().toStdString();
        return json::array();
    }
    return json::parse(process.readAllStandardOutput().toStdString());
}

TEST(HookClientRulesTest, SessionTagsAreTheSha256OfTheSessionAcrossBlockBoundaries)
{
    std::string text;
    for (int length = 0; length <= 200; ++length) {
        const QByteArray expected =
            QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex();
        ASSERT_EQ(tt::hook::sha256Hex(text), expected.toStdString()) << "length " << length;
        text += char('a' + length % 26 + (length % 7 == 0 ? 128 : 0));
    }
    const std::string large(100000, 'x');
    EXPECT_EQ(
        tt::hook::sha256Hex(large),
        QCryptographicHash::hash(QByteArray::fromStdString(large), QCryptographicHash::Sha256).toHex().toStdString());
}

TEST(HookClientRulesTest, BlanksLineEndsAndPercentEncodingMatchPython)
{
    const std::vector<std::string> texts{
        "",
        "  plain  ",
        "\t\n\x0b\x0c\r\x1c\x1d\x1e\x1f path \x1f",
        "\xc2\xa0no-break\xc2\xa0",
        "\xe3\x80\x80ideographic\xe2\x80\x83"
        "em\xe2\x80\x8b", // U+200B is no blank
        "\xc2\x85next line\xe2\x80\xa8\xe2\x80\xa9",
        "a\nb\r\nc\rd\x0b"
        "e\x0c"
        "f\x1cg\x1dh\x1ei\x1fj\xc2\x85k\xe2\x80\xa8l\xe2\x80\xa9m",
        "end with newline\n",
        "\n\nempty lines\n\n",
        "\r\n\r",
        "ünïcødé ✓ 100% a&b=c?d#e/f~g_h.i-j +k",
    };
    const json answer = python(R"(
import sys, json
UNRESERVED = frozenset(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~")
def encode(value):
    return "".join(chr(b) if b in UNRESERVED else "%%%02X" % b for b in value.encode("utf-8"))
print(json.dumps([[t.strip(), t.splitlines(), encode(t)] for t in json.load(sys.stdin)]))
)",
                               texts);
    ASSERT_EQ(answer.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(json(texts[i]).dump());
        EXPECT_EQ(std::string(tt::hook::strip(texts[i])), answer[i][0].get<std::string>());
        std::vector<std::string> lines;
        for (const std::string_view line : tt::hook::splitLines(texts[i]))
            lines.emplace_back(line);
        EXPECT_EQ(json(lines), answer[i][1]);
        EXPECT_EQ(tt::hook::percentEncode(texts[i]), answer[i][2].get<std::string>());
    }
}

TEST(HookClientRulesTest, BytesThatAreNoUtf8AreNeverBlanksOrLineEnds)
{
    // A working folder from the system need not be UTF-8. Python sees such bytes as escapes, never
    // as the blanks or line ends that overlong or broken sequences would otherwise decode to.
    for (const std::string text :
         {"\xc0\xa0", "\x80\xa0", "\xe0\x82\x85", "\xe2\x40\x83", "\xf8\x80\x80\x80\xa0", "\xed\xa0\x80", "\xe2\x80"}) {
        SCOPED_TRACE(json::binary({text.begin(), text.end()}).dump());
        const std::string wrapped = text + "x" + text;
        EXPECT_EQ(tt::hook::strip(wrapped), wrapped);
        EXPECT_EQ(tt::hook::splitLines(wrapped).size(), 1u);
    }
}

TEST(HookClientRulesTest, ResolvedPathsAndHomeFoldersMatchPython)
{
    QTemporaryDir temp;
    const std::string root = QDir(temp.path()).canonicalPath().toStdString();
    QDir().mkpath(temp.filePath(QStringLiteral("real/sub")));
    const auto link = [&](const char *target, const char *name) {
        ASSERT_EQ(::symlink(target, (root + "/" + name).c_str()), 0) << name;
    };
    link("real", "to-real");                   // relative
    link((root + "/real/sub").c_str(), "abs"); // absolute
    link("real/sub/..", "up");                 // through ".."
    link("to-real/sub", "chain");              // a link to a link
    link("loop-b", "loop-a");                  // a loop
    link("loop-a", "loop-b");
    link("missing/file", "dangling");
    link("../..", "real/sub/back");

    std::vector<std::string> paths;
    for (const char *tail : {"real/sub/x.txt", "to-real/x.txt", "abs/x.txt", "up/sub/x.txt", "chain/../x.txt",
                             "loop-a/x.txt", "dangling", "dangling/more", "real/sub/back/real", "./real//sub/./x",
                             "real/../../x", "to-real/sub/back/to-real/sub", "nowhere/../to-real", ""})
        paths.push_back(root + "/" + tail);
    paths.push_back("/");
    paths.push_back("//x/../y");
    const std::vector<std::string> homes{"~",  "~/notes.txt", "~root/x", "~no-such-user-here/x",
                                         "~/", "a~b",         "~root",   "x/~/y"};
    struct Home {
        const char *value; // nullptr: HOME unset
    };
    for (const Home home : {Home{"/home/someone/"}, Home{"/"}, Home{""}, Home{nullptr}}) {
        SCOPED_TRACE(home.value ? home.value : "(unset)");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (home.value) {
            env.insert(QStringLiteral("HOME"), QString::fromLatin1(home.value));
            ::setenv("HOME", home.value, 1);
        } else {
            env.remove(QStringLiteral("HOME"));
            ::unsetenv("HOME");
        }
        const json answer = python(R"(
import sys, json, os.path
data = json.load(sys.stdin)
print(json.dumps([[os.path.realpath(p) for p in data[0]], [os.path.expanduser(p) for p in data[1]]]))
)",
                                   json{paths, homes}, env);
        ASSERT_EQ(answer.size(), 2u);
        for (std::size_t i = 0; i < paths.size(); ++i)
            EXPECT_EQ(tt::hook::resolvedPath(paths[i]), answer[0][i].get<std::string>()) << paths[i];
        for (std::size_t i = 0; i < homes.size(); ++i)
            EXPECT_EQ(tt::hook::expandUser(homes[i]), answer[1][i].get<std::string>()) << homes[i];
    }
    ::setenv("HOME", QDir::homePath().toLocal8Bit().constData(), 1);
}

} // namespace
