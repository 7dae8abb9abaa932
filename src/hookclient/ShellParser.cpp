#include "hookclient/ShellParser.h"

#include "hookclient/HookPaths.h"
#include "hookclient/ShellNesting.h"
#include "hookclient/WriteCommands.h"

#include <algorithm>

#include <sys/stat.h>

namespace tt::hook {

namespace {

// Reserved words that open or close a compound command: the commands inside are read as they
// come.
constexpr std::string_view kPassedOver[] = {"!",    "{",  "}",  "if",   "then",  "elif",
                                            "else", "fi", "do", "done", "while", "until"};
// Compound commands this reader does not follow.
constexpr std::string_view kUnread[] = {"case", "function", "coproc"};
constexpr std::string_view kRedirections[] = {">", ">>", ">|", "&>", "&>>", "<>", ">&", "<", "<<", "<<-", "<<<", "<&"};
// The redirections that open their target for writing.
constexpr std::string_view kWriting[] = {">", ">>", ">|", "&>", "&>>", "<>"};

template <std::size_t N> bool isOneOf(const std::string_view (&set)[N], std::string_view text)
{
    return std::find(std::begin(set), std::end(set), text) != std::end(set);
}

// ">&WORD" duplicates a descriptor when WORD is one ("2", "-", "3-"); else it sends both
// outputs to the file WORD.
bool namesDescriptor(const std::string &text)
{
    const std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
    return text == "-" || (digits > 0 && (digits == text.size() || (digits + 1 == text.size() && text.back() == '-')));
}

} // namespace

ShellParser::ShellParser(std::string_view script, std::optional<std::string> folder, Scan &scan)
    : m_scan(scan), m_folder(std::move(folder)), m_lexer(script, *this, scan.nesting)
{
}

void ShellParser::parse()
{
    parseList(false);
}

void ShellParser::program(std::span<const ShellWord> words)
{
    findWrites(words, *this);
}

const ShellParser::Token &ShellParser::peek()
{
    if (!m_peeked) {
        Token token = m_lexer.next(); // reads the commands inside the word as well
        m_peeked = std::move(token);
    }
    return *m_peeked;
}

ShellParser::Token ShellParser::take()
{
    peek();
    Token token = std::move(*m_peeked);
    m_peeked.reset();
    return token;
}

bool ShellParser::peekOperator(std::string_view op)
{
    const Token &token = peek();
    return token.kind == Token::Kind::op && token.op == op;
}

void ShellParser::skipNewlines()
{
    while (peek().kind == Token::Kind::newline)
        take();
}

void ShellParser::parseList(bool inParentheses)
{
    for (;;) {
        skipNewlines();
        if (peek().kind == Token::Kind::end) {
            if (inParentheses)
                throw UnreadableCommand("missing )");
            return;
        }
        if (peekOperator(")")) {
            if (!inParentheses)
                throw UnreadableCommand("unexpected )");
            take();
            return;
        }
        const std::optional<std::string> folder = m_folder;
        parseAndOr();
        const Token &next = peek();
        if (next.kind == Token::Kind::op && (next.op == ";" || next.op == "&")) {
            if (next.op == "&")
                m_folder = folder; // run in the background, so its cd changes nothing here
            take();
        } else if (next.kind != Token::Kind::newline && next.kind != Token::Kind::end && !peekOperator(")")) {
            throw UnreadableCommand("unexpected " + next.op);
        }
    }
}

void ShellParser::parseAndOr()
{
    parsePipeline(false);
    while (peekOperator("&&") || peekOperator("||")) {
        const bool afterOr = take().op == "||";
        skipNewlines();
        parsePipeline(afterOr);
    }
}

void ShellParser::parsePipeline(bool afterOr)
{
    // Each command of a pipeline runs in a subshell of its own.
    const std::optional<std::string> folder = m_folder;
    parseCommand(afterOr);
    bool piped = false;
    while (peekOperator("|") || peekOperator("|&")) {
        take();
        skipNewlines();
        m_folder = folder;
        parseCommand(false);
        piped = true;
    }
    if (piped)
        m_folder = folder;
}

void ShellParser::parseCommand(bool afterOr)
{
    bool passedOver = false;
    for (;;) {
        const Token &token = peek();
        if (token.kind != Token::Kind::word || token.fdNumber || token.word.quoted || !token.word.plain)
            break;
        if (isOneOf(kUnread, token.word.text))
            throw UnreadableCommand(token.word.text);
        if (!isOneOf(kPassedOver, token.word.text))
            break;
        take();
        passedOver = true;
    }
    if (peekOperator("(")) {
        take();
        {
            const ShellNesting level(m_scan.nesting);
            const std::optional<std::string> folder = m_folder;
            parseList(true);
            m_folder = folder;
        }
        parseRedirections();
        return;
    }
    if (peekOperator("((")) {
        take();
        m_lexer.skipArithmetic();
        parseRedirections();
        return;
    }

    std::vector<ShellWord> words;
    bool redirected = false;
    bool conditional = false;
    for (;;) {
        const Token &token = peek();
        if (token.kind == Token::Kind::word) {
            Token word = take();
            if (word.fdNumber) {
                redirection(take(), true);
                redirected = true;
                continue;
            }
            if (conditional)
                throw UnreadableCommand("a word after ]]");
            words.push_back(std::move(word.word));
            if (words.size() == 1 && !words[0].quoted && words[0].text == "[[") {
                m_lexer.skipConditional();
                words.clear();
                conditional = true;
            } else if (words.size() == 1 && !words[0].quoted && words[0].plain &&
                       (words[0].text == "for" || words[0].text == "select") && peekOperator("((")) {
                take();
                m_lexer.skipArithmetic();
            }
            continue;
        }
        if (token.kind == Token::Kind::op && isOneOf(kRedirections, token.op)) {
            redirection(take(), false);
            redirected = true;
            continue;
        }
        break;
    }
    if (words.empty()) {
        if (!redirected && !passedOver && !conditional)
            throw UnreadableCommand("empty command");
        return;
    }
    const auto program =
        std::find_if(words.begin(), words.end(), [](const ShellWord &word) { return !word.assignment; });
    m_afterOr = afterOr;
    findWrites(std::span<const ShellWord>(program, words.end()), *this);
    m_afterOr = false;
}

// After a compound command: "( ... ) > file", "done < input".
void ShellParser::parseRedirections()
{
    for (;;) {
        const Token &token = peek();
        if (token.kind == Token::Kind::word && token.fdNumber) {
            take();
            redirection(take(), true);
        } else if (token.kind == Token::Kind::op && isOneOf(kRedirections, token.op)) {
            redirection(take(), false);
        } else {
            return;
        }
    }
}

void ShellParser::redirection(const Token &op, bool withDescriptor)
{
    if (op.kind != Token::Kind::op || !isOneOf(kRedirections, op.op))
        throw UnreadableCommand("a descriptor without a redirection");
    const Token target = take();
    if (target.kind != Token::Kind::word)
        throw UnreadableCommand("a redirection without its target");
    if (isOneOf(kWriting, op.op) || (op.op == ">&" && !withDescriptor && !namesDescriptor(target.word.text)))
        written(target.word);
    else if (op.op == "<<" || op.op == "<<-")
        m_lexer.hereDocument(target.word.text, op.op == "<<-");
}

void ShellParser::substitution()
{
    const ShellNesting level(m_scan.nesting);
    const std::optional<std::string> folder = m_folder;
    const bool afterOr = m_afterOr;
    parseList(true);
    m_folder = folder;
    m_afterOr = afterOr;
}

void ShellParser::backquoted(const std::string &script)
{
    nestedScript(script);
}

void ShellParser::script(const ShellWord &script)
{
    if (script.plain)
        nestedScript(script.text);
}

void ShellParser::nestedScript(std::string_view script)
{
    const ShellNesting level(m_scan.nesting);
    ShellParser inner(script, m_folder, m_scan);
    inner.parse();
}

void ShellParser::written(const ShellWord &path)
{
    if (std::optional<std::string> absolute = pathOf(path))
        m_scan.written.insert(std::move(*absolute));
}

bool ShellParser::isFolder(const ShellWord &path)
{
    const std::optional<std::string> absolute = pathOf(path);
    struct stat info {
    };
    return absolute && absolute->find('\0') == std::string::npos && ::stat(absolute->c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

void ShellParser::changeFolder(const ShellWord *folder)
{
    if (m_afterOr || !folder) {
        m_folder.reset();
        return;
    }
    if (folder->plain && folder->text.empty())
        return; // cd "" stays
    m_folder = pathOf(*folder);
}

std::optional<std::string> ShellParser::pathOf(const ShellWord &word) const
{
    if (!word.plain)
        return std::nullopt;
    const std::string text = word.homePrefix ? expandUser(word.text) : word.text;
    if (text.empty())
        return std::nullopt;
    if (text.starts_with('/'))
        return text;
    if (!m_folder)
        return std::nullopt;
    return joinPath(*m_folder, text);
}

} // namespace tt::hook
