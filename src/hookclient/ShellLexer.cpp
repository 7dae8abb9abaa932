#include "hookclient/ShellLexer.h"

#include "hookclient/ShellNesting.h"

#include <algorithm>

namespace tt::hook {

namespace {

// Longest first, so "&>>" is not read as "&>" and ">".
constexpr std::string_view kOperators[] = {"&>>", "<<-", "<<<", "&&", "||", ";;", ";&", "|&", "&>", "<<", "<>", "<&",
                                           ">>",  ">|",  ">&",  "((", ";",  "&",  "|",  "(",  ")",  "<",  ">"};

bool isOperatorCharacter(char c)
{
    return c == ';' || c == '&' || c == '|' || c == '(' || c == ')' || c == '<' || c == '>';
}

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "~+", "~-" and "~N" name the shell's own folders, which the hook cannot know.
bool namesShellFolder(std::string_view prefix)
{
    return !prefix.empty() && (prefix.front() == '+' || prefix.front() == '-' || isDigit(prefix.front()));
}

} // namespace

ShellLexer::Token ShellLexer::next()
{
    Token token;
    for (;;) {
        skipBlanks();
        if (m_at >= m_text.size())
            return token;
        if (m_text[m_at] != '#')
            break;
        while (m_at < m_text.size() && m_text[m_at] != '\n')
            ++m_at; // a comment
    }
    const char c = m_text[m_at];
    if (c == '\n') {
        ++m_at;
        skipHereDocuments();
        token.kind = Token::Kind::newline;
        return token;
    }
    if (isOperatorCharacter(c) && !((c == '<' || c == '>') && at(1, '('))) {
        for (const std::string_view op : kOperators) {
            if (m_text.substr(m_at, op.size()) == op) {
                m_at += op.size();
                token.kind = Token::Kind::op;
                token.op = op;
                return token;
            }
        }
    }
    token.kind = Token::Kind::word;
    token.word = readWord();
    const std::string &text = token.word.text;
    token.fdNumber = !token.word.quoted && !text.empty() && std::all_of(text.begin(), text.end(), isDigit) &&
                     m_at < m_text.size() && (m_text[m_at] == '<' || m_text[m_at] == '>') && !at(1, '(');
    return token;
}

void ShellLexer::hereDocument(std::string delimiter, bool stripTabs)
{
    m_hereDocuments.push_back({std::move(delimiter), stripTabs});
}

void ShellLexer::skipArithmetic()
{
    skipParenthesised(2);
}

void ShellLexer::skipConditional()
{
    m_conditional = true;
    for (;;) {
        skipBlanks();
        while (m_at < m_text.size() && m_text[m_at] == '\n') {
            ++m_at;
            skipBlanks();
        }
        if (m_at >= m_text.size() || m_text[m_at] == ';')
            throw UnreadableCommand("unfinished [[");
        const ShellWord word = readWord();
        if (!word.quoted && word.text == "]]")
            break;
    }
    m_conditional = false;
}

void ShellLexer::skipBlanks()
{
    while (m_at < m_text.size()) {
        if (m_text[m_at] == ' ' || m_text[m_at] == '\t')
            ++m_at;
        else if (m_text[m_at] == '\\' && at(1, '\n'))
            m_at += 2;
        else
            return;
    }
}

void ShellLexer::skipHereDocuments()
{
    for (const HereDocument &document : m_hereDocuments) {
        while (m_at < m_text.size()) {
            const std::size_t end = std::min(m_text.find('\n', m_at), m_text.size());
            std::string_view line = m_text.substr(m_at, end - m_at);
            m_at = std::min(end + 1, m_text.size());
            if (document.stripTabs)
                line.remove_prefix(std::min(line.find_first_not_of('\t'), line.size()));
            if (line == document.delimiter)
                break;
        }
    }
    m_hereDocuments.clear();
}

ShellWord ShellLexer::readWord()
{
    ShellWord word;
    const WordState outer = m_word;
    m_word = {};
    while (m_at < m_text.size()) {
        const char c = m_text[m_at];
        if (c == ' ' || c == '\t' || c == '\n')
            break;
        if ((c == '<' || c == '>') && at(1, '(')) {
            m_at += 2;
            expansion(word);
            m_nested.substitution();
            continue;
        }
        if (m_conditional ? c == ';' : isOperatorCharacter(c))
            break;
        switch (c) {
        case '\\':
            if (at(1, '\n'))
                m_at += 2;
            else if (m_at + 1 == m_text.size())
                quotedPart(word, m_text.substr(m_at++, 1)); // a final backslash stands for itself
            else {
                quotedPart(word, m_text.substr(m_at + 1, 1));
                m_at += 2;
            }
            break;
        case '\'': readSingleQuoted(word); break;
        case '"': readDoubleQuoted(word); break;
        case '$': readDollar(word, false); break;
        case '`': readBackquoted(word, false); break;
        default: appendUnquoted(word, c); ++m_at;
        }
    }
    if (m_word.home == Home::open || m_word.home == Home::closed) {
        const std::string_view text(word.text);
        if (namesShellFolder(text.substr(1, text.find('/') - 1)))
            word.plain = false;
        else
            word.homePrefix = true;
    }
    if (m_word.homeEquals == Home::open || m_word.homeEquals == Home::closed) {
        const std::string_view text = std::string_view(word.text).substr(word.text.find('=') + 1);
        if (namesShellFolder(text.substr(1, text.find('/') - 1)))
            word.plain = false;
        else
            word.homeAfterEquals = true;
    }
    m_word = outer;
    return word;
}

void ShellLexer::appendUnquoted(ShellWord &word, char c)
{
    if (c == '~' && word.text.empty() && !word.quoted && word.plain)
        m_word.home = Home::open;
    else if (c == '/' && m_word.home == Home::open)
        m_word.home = Home::closed;
    if (c == '~' && word.assignment && m_word.homeEquals == Home::none && word.text.find('=') == word.text.size() - 1)
        m_word.homeEquals = Home::open;
    else if (c == '/' && m_word.homeEquals == Home::open)
        m_word.homeEquals = Home::closed;

    if (m_word.nameSoFar) {
        if (c == '=' && !word.text.empty() && !isDigit(word.text.front())) {
            word.assignment = true;
            m_word.nameSoFar = false;
        } else if (!isNameCharacter(c) && !(c == '+' && at(1, '=') && !word.text.empty())) {
            m_word.nameSoFar = false;
        }
    }
    if (c == '*' || c == '?' || c == '[')
        word.plain = false;
    else if (c == '{')
        m_word.braceOpen = true;
    else if (c == '}' && m_word.braceOpen)
        word.plain = false;
    word.text.push_back(c);
}

// Quoting keeps a word plain, but ends a tilde prefix and an assignment's name.
void ShellLexer::quotedPart(ShellWord &word, std::string_view text)
{
    word.quoted = true;
    word.text.append(text);
    endPrefixes();
}

void ShellLexer::expansion(ShellWord &word)
{
    word.plain = false;
    endPrefixes();
}

void ShellLexer::endPrefixes()
{
    if (m_word.home == Home::open)
        m_word.home = Home::cancelled;
    if (m_word.homeEquals == Home::open)
        m_word.homeEquals = Home::cancelled;
    m_word.nameSoFar = false;
}

void ShellLexer::readSingleQuoted(ShellWord &word)
{
    const std::size_t end = m_text.find('\'', m_at + 1);
    if (end == std::string_view::npos)
        throw UnreadableCommand("unterminated '");
    quotedPart(word, m_text.substr(m_at + 1, end - m_at - 1));
    m_at = end + 1;
}

void ShellLexer::readDoubleQuoted(ShellWord &word)
{
    const ShellNesting level(m_nesting);
    ++m_at;
    quotedPart(word, {});
    for (;;) {
        if (m_at >= m_text.size())
            throw UnreadableCommand("unterminated \"");
        const char c = m_text[m_at];
        if (c == '"') {
            ++m_at;
            return;
        }
        if (c == '\\' && m_at + 1 < m_text.size()) {
            const char escaped = m_text[m_at + 1];
            if (escaped == '\n') {
                m_at += 2;
                continue;
            }
            if (escaped == '$' || escaped == '`' || escaped == '"' || escaped == '\\') {
                quotedPart(word, m_text.substr(m_at + 1, 1));
                m_at += 2;
                continue;
            }
        }
        if (c == '$')
            readDollar(word, true);
        else if (c == '`')
            readBackquoted(word, true);
        else
            quotedPart(word, m_text.substr(m_at++, 1));
    }
}

void ShellLexer::readDollar(ShellWord &word, bool inDoubleQuotes)
{
    const char n = m_at + 1 < m_text.size() ? m_text[m_at + 1] : '\0';
    if (n == '(' && at(2, '(')) {
        m_at += 3;
        expansion(word);
        skipParenthesised(2);
    } else if (n == '(') {
        m_at += 2;
        expansion(word);
        m_nested.substitution();
    } else if (n == '{') {
        m_at += 2;
        expansion(word);
        skipBraced();
    } else if (n == '\'' && !inDoubleQuotes) {
        // $'...': C escapes, which this reader does not decode.
        expansion(word);
        for (m_at += 2;; ++m_at) {
            if (m_at >= m_text.size())
                throw UnreadableCommand("unterminated $'");
            if (m_text[m_at] == '\\')
                ++m_at;
            else if (m_text[m_at] == '\'')
                break;
        }
        ++m_at;
    } else if (n == '"' && !inDoubleQuotes) {
        ++m_at; // $"...": a text to translate
        expansion(word);
        readDoubleQuoted(word);
    } else if ((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z') || n == '_') {
        expansion(word);
        for (m_at += 2; m_at < m_text.size() && isNameCharacter(m_text[m_at]);)
            ++m_at;
    } else if (isDigit(n) || (n != '\0' && std::string_view("@*#?$!-").find(n) != std::string_view::npos)) {
        expansion(word);
        m_at += 2;
    } else if (inDoubleQuotes) {
        quotedPart(word, m_text.substr(m_at++, 1)); // a "$" that expands nothing
    } else {
        appendUnquoted(word, '$');
        ++m_at;
    }
}

void ShellLexer::readBackquoted(ShellWord &word, bool inDoubleQuotes)
{
    std::string script;
    for (++m_at;; ++m_at) {
        if (m_at >= m_text.size())
            throw UnreadableCommand("unterminated `");
        const char c = m_text[m_at];
        if (c == '`')
            break;
        if (c == '\\' && m_at + 1 < m_text.size()) {
            const char escaped = m_text[m_at + 1];
            if (escaped == '$' || escaped == '`' || escaped == '\\' || (inDoubleQuotes && escaped == '"')) {
                script.push_back(escaped);
                ++m_at;
                continue;
            }
        }
        script.push_back(c);
    }
    ++m_at;
    expansion(word);
    m_nested.backquoted(script);
}

// After "${": up to the matching "}". Commands substituted inside are read as well.
void ShellLexer::skipBraced()
{
    ShellWord inner;
    int depth = 1;
    while (depth > 0) {
        if (m_at >= m_text.size())
            throw UnreadableCommand("unterminated ${");
        const char c = m_text[m_at];
        if (c == '\\') {
            m_at += 2;
        } else if (c == '\'') {
            const std::size_t end = m_text.find('\'', m_at + 1);
            if (end == std::string_view::npos)
                throw UnreadableCommand("unterminated '");
            m_at = end + 1;
        } else if (c == '"') {
            readDoubleQuoted(inner);
        } else if (c == '$' && at(1, '(')) {
            readDollar(inner, false);
        } else if (c == '`') {
            readBackquoted(inner, false);
        } else {
            depth += c == '{' ? 1 : c == '}' ? -1 : 0;
            ++m_at;
        }
    }
}

// Inside `open` parentheses: up to where they all close, the last two together ("))").
void ShellLexer::skipParenthesised(int open)
{
    int depth = open;
    for (;; ++m_at) {
        if (m_at >= m_text.size())
            throw UnreadableCommand("unterminated ((");
        if (m_text[m_at] == '(') {
            ++depth;
        } else if (m_text[m_at] == ')' && --depth == 0) {
            if (m_text[m_at - 1] != ')')
                throw UnreadableCommand("(( without ))");
            ++m_at;
            return;
        }
    }
}

} // namespace tt::hook
