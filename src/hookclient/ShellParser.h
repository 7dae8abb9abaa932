#pragma once

#include "hookclient/CommandSink.h"
#include "hookclient/ShellLexer.h"

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tt::hook {

// Reads a bash script for the files it plainly writes: the targets of its redirections and what
// the programs of WriteCommands write, across lists, pipelines, subshells, substitutions and here-
// documents, with the folder that each command runs in (cd). It runs nothing.
class ShellParser : private ShellLexer::Nested, private CommandSink
{
public:
    // What one command comes to, shared with the parsers of the scripts inside it.
    struct Scan {
        std::set<std::string> written; // absolute paths, as joined, not yet normalised
        bool release = false;          // for the release after the command (CommandSink)
        int nesting = 0;
    };

    // `folder`: where the script starts, absolute; none when unknown (relative paths then name
    // nothing known).
    ShellParser(std::string_view script, std::optional<std::string> folder, Scan &scan);

    // Throws UnreadableCommand.
    void parse();
    // One program run without a shell: `words` are its argument vector.
    void program(std::span<const ShellWord> words);

private:
    using Token = ShellLexer::Token;

    const Token &peek();
    Token take();
    bool peekOperator(std::string_view op);
    void skipNewlines();
    void parseList(bool inParentheses);
    void parseAndOr();
    void parsePipeline(bool afterOr);
    void parseCommand(bool afterOr);
    void parseRedirections();
    void redirection(const Token &op, bool withDescriptor);

    void substitution() override;
    void backquoted(const std::string &script) override;

    void written(const ShellWord &path) override;
    bool isFolder(const ShellWord &path) override;
    void changeFolder(const ShellWord *folder) override;
    void script(const ShellWord &script) override;
    bool releasing() const override { return m_scan.release; }

    std::optional<std::string> pathOf(const ShellWord &word) const;
    void nestedScript(std::string_view script);

    Scan &m_scan;
    std::optional<std::string> m_folder;
    ShellLexer m_lexer;
    std::optional<Token> m_peeked;
    bool m_afterOr = false; // the command being read runs only when the one before failed
};

} // namespace tt::hook
