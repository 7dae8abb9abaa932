#pragma once

#include "hookclient/ShellWord.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tt::hook {

// Splits a bash script into words and operators with the shell's own quoting and escaping rules.
// It expands nothing: a word that would be expanded is marked as not plain. Commands inside a word
// ("$(...)", backquotes, "<(...)") go to the Nested handler, which reads them on the spot.
// Throws UnreadableCommand where bash would fail or where it would need more than a reading.
class ShellLexer
{
public:
    struct Token {
        enum class Kind { word, op, newline, end };
        Kind kind = Kind::end;
        ShellWord word;        // for a word
        std::string op;        // for an operator: ";", "&&", ">>", "(", ...
        bool fdNumber = false; // a word of digits right before a redirection: the descriptor
    };

    class Nested
    {
    public:
        virtual ~Nested() = default;
        // "$(", "<(" or ">(" has just been read: read the commands up to the matching ")".
        virtual void substitution() = 0;
        // The commands between backquotes, their escapes already taken out.
        virtual void backquoted(const std::string &script) = 0;
    };

    // `nesting` counts the levels entered, across the lexers of one command (ShellNesting).
    ShellLexer(std::string_view script, Nested &nested, int &nesting)
        : m_text(script), m_nested(nested), m_nesting(nesting)
    {
    }

    Token next();
    // The body of a here-document, which starts after the next line end.
    void hereDocument(std::string delimiter, bool stripTabs);
    // After "((": the rest of an arithmetic command, up to its "))".
    void skipArithmetic();
    // After "[[": the words of a conditional, up to "]]", where "<", ">" and "(" are no operators.
    void skipConditional();

private:
    struct HereDocument {
        std::string delimiter;
        bool stripTabs;
    };
    // A tilde prefix ("~" or "~name" up to the first unquoted "/") while a word is read.
    enum class Home { none, open, closed, cancelled };

    bool at(std::size_t offset, char c) const { return m_at + offset < m_text.size() && m_text[m_at + offset] == c; }
    void skipBlanks();
    void skipHereDocuments();
    ShellWord readWord();
    void readSingleQuoted(ShellWord &word);
    void readDoubleQuoted(ShellWord &word);
    void readDollar(ShellWord &word, bool inDoubleQuotes);
    void readBackquoted(ShellWord &word, bool inDoubleQuotes);
    void skipBraced();
    void skipParenthesised(int open);
    void appendUnquoted(ShellWord &word, char c);
    void quotedPart(ShellWord &word, std::string_view text);
    void expansion(ShellWord &word);
    void endPrefixes();

    std::string_view m_text;
    std::size_t m_at = 0;
    Nested &m_nested;
    int &m_nesting;
    std::vector<HereDocument> m_hereDocuments;
    bool m_conditional = false;
    // Of the word being read; a word inside it (a substitution's) has its own.
    struct WordState {
        Home home = Home::none;       // at its start
        Home homeEquals = Home::none; // after the "=" of an assignment
        bool nameSoFar = true;        // every character so far may begin an assignment's name
        bool braceOpen = false;       // an unquoted "{" came: a "}" makes it a brace expansion
    };
    WordState m_word;
};

} // namespace tt::hook
