#include "hookclient/WriteCommands.h"

#include "hookclient/CommandOptions.h"
#include "hookclient/HookPaths.h"

#include <optional>
#include <string_view>

namespace tt::hook {

namespace {

using Takes = OptionRules::Takes;
using Long = OptionRules::Long;

// Keys of long options that have no short form.
constexpr char kParents = '\x01';
constexpr char kOther = '\x02';

// The options of the GNU coreutils and sed of Debian.
constexpr Long kCopyLong[] = {
    {"archive", 'a', Takes::nothing},
    {"attributes-only", kOther, Takes::nothing},
    {"backup", 'b', Takes::attachedValue},
    {"copy-contents", kOther, Takes::nothing},
    {"debug", kOther, Takes::nothing},
    {"force", 'f', Takes::nothing},
    {"interactive", 'i', Takes::nothing},
    {"link", 'l', Takes::nothing},
    {"dereference", 'L', Takes::nothing},
    {"no-clobber", 'n', Takes::nothing},
    {"no-dereference", 'P', Takes::nothing},
    {"preserve", kOther, Takes::attachedValue},
    {"no-preserve", kOther, Takes::value},
    {"parents", kParents, Takes::nothing},
    {"recursive", 'R', Takes::nothing},
    {"reflink", kOther, Takes::attachedValue},
    {"remove-destination", kOther, Takes::nothing},
    {"sparse", kOther, Takes::value},
    {"strip-trailing-slashes", kOther, Takes::nothing},
    {"suffix", 'S', Takes::value},
    {"symbolic-link", 's', Takes::nothing},
    {"target-directory", 't', Takes::value},
    {"no-target-directory", 'T', Takes::nothing},
    {"update", kOther, Takes::attachedValue},
    {"verbose", 'v', Takes::nothing},
    {"one-file-system", 'x', Takes::nothing},
    {"keep-directory-symlink", kOther, Takes::nothing},
    {"context", 'Z', Takes::attachedValue},
};
constexpr OptionRules kCopy{"abdfHilLnPpRrsTuvxZ", "St", "", kCopyLong};

constexpr Long kMoveLong[] = {
    {"backup", 'b', Takes::attachedValue},
    {"debug", kOther, Takes::nothing},
    {"exchange", kOther, Takes::nothing},
    {"force", 'f', Takes::nothing},
    {"interactive", 'i', Takes::nothing},
    {"no-clobber", 'n', Takes::nothing},
    {"no-copy", kOther, Takes::nothing},
    {"strip-trailing-slashes", kOther, Takes::nothing},
    {"suffix", 'S', Takes::value},
    {"target-directory", 't', Takes::value},
    {"no-target-directory", 'T', Takes::nothing},
    {"update", kOther, Takes::attachedValue},
    {"verbose", 'v', Takes::nothing},
    {"context", 'Z', Takes::nothing},
};
constexpr OptionRules kMove{"bfinTuvZ", "St", "", kMoveLong};

constexpr Long kInstallLong[] = {
    {"backup", 'b', Takes::attachedValue},
    {"compare", 'C', Takes::nothing},
    {"debug", kOther, Takes::nothing},
    {"directory", 'd', Takes::nothing},
    {"group", 'g', Takes::value},
    {"mode", 'm', Takes::value},
    {"owner", 'o', Takes::value},
    {"preserve-timestamps", 'p', Takes::nothing},
    {"strip", 's', Takes::nothing},
    {"strip-program", kOther, Takes::value},
    {"suffix", 'S', Takes::value},
    {"target-directory", 't', Takes::value},
    {"no-target-directory", 'T', Takes::nothing},
    {"verbose", 'v', Takes::nothing},
    {"preserve-context", kOther, Takes::nothing},
    {"context", 'Z', Takes::attachedValue},
};
constexpr OptionRules kInstall{"bcCdDpsTvZ", "gmoSt", "", kInstallLong};

constexpr Long kRemoveLong[] = {
    {"force", 'f', Takes::nothing},
    {"interactive", 'i', Takes::attachedValue},
    {"one-file-system", kOther, Takes::nothing},
    {"no-preserve-root", kOther, Takes::nothing},
    {"preserve-root", kOther, Takes::attachedValue},
    {"recursive", 'r', Takes::nothing},
    {"dir", 'd', Takes::nothing},
    {"verbose", 'v', Takes::nothing},
};
constexpr OptionRules kRemove{"dfiIrRv", "", "", kRemoveLong};

constexpr Long kTouchLong[] = {
    {"no-create", 'c', Takes::nothing}, {"date", 'd', Takes::value},    {"no-dereference", 'h', Takes::nothing},
    {"reference", 'r', Takes::value},   {"time", kOther, Takes::value},
};
constexpr OptionRules kTouch{"acfhm", "drt", "", kTouchLong};

constexpr Long kTruncateLong[] = {
    {"no-create", 'c', Takes::nothing},
    {"io-blocks", 'o', Takes::nothing},
    {"reference", 'r', Takes::value},
    {"size", 's', Takes::value},
};
constexpr OptionRules kTruncate{"co", "rs", "", kTruncateLong};

constexpr Long kTeeLong[] = {
    {"append", 'a', Takes::nothing},
    {"ignore-interrupts", 'i', Takes::nothing},
    {"output-error", kOther, Takes::attachedValue},
};
constexpr OptionRules kTee{"aip", "", "", kTeeLong};

constexpr Long kSedLong[] = {
    {"quiet", 'n', Takes::nothing},
    {"silent", 'n', Takes::nothing},
    {"debug", kOther, Takes::nothing},
    {"expression", 'e', Takes::value},
    {"file", 'f', Takes::value},
    {"follow-symlinks", kOther, Takes::nothing},
    {"in-place", 'i', Takes::attachedValue},
    {"line-length", 'l', Takes::value},
    {"posix", kOther, Takes::nothing},
    {"regexp-extended", 'E', Takes::nothing},
    {"separate", 's', Takes::nothing},
    {"sandbox", kOther, Takes::nothing},
    {"unbuffered", 'u', Takes::nothing},
    {"null-data", 'z', Takes::nothing},
    {"zero-terminated", 'z', Takes::nothing},
};
constexpr OptionRules kSed{"nrsuzE", "efl", "i", kSedLong};

// Programs that run the program named after their own options.
constexpr Long kSudoLong[] = {
    {"askpass", 'A', Takes::nothing},
    {"background", 'b', Takes::nothing},
    {"preserve-env", 'E', Takes::attachedValue},
    {"set-home", 'H', Takes::nothing},
    {"login", 'i', Takes::nothing},
    {"non-interactive", 'n', Takes::nothing},
    {"stdin", 'S', Takes::nothing},
    {"shell", 's', Takes::nothing},
    {"close-from", 'C', Takes::value},
    {"group", 'g', Takes::value},
    {"prompt", 'p', Takes::value},
    {"role", 'r', Takes::value},
    {"type", 't', Takes::value},
    {"other-user", 'U', Takes::value},
    {"user", 'u', Takes::value},
    {"command-timeout", 'T', Takes::value},
};
constexpr OptionRules kSudo{"AbEHiknPSs", "CgprtTUu", "", kSudoLong, false};

constexpr Long kEnvLong[] = {
    {"ignore-environment", 'i', Takes::nothing},
    {"unset", 'u', Takes::value},
};
constexpr OptionRules kEnv{"i", "u", "", kEnvLong, false};

constexpr OptionRules kCommand{"p", "", "", {}, false};
constexpr OptionRules kExec{"cl", "a", "", {}, false};
constexpr OptionRules kTime{"p", "", "", {}, false};
constexpr OptionRules kNohup{"", "", "", {}, false};
constexpr Long kNiceLong[] = {{"adjustment", 'n', Takes::value}};
constexpr OptionRules kNice{"", "n", "", kNiceLong, false};
constexpr Long kTimeoutLong[] = {
    {"foreground", 'f', Takes::nothing}, {"kill-after", 'k', Takes::value}, {"preserve-status", 'p', Takes::nothing},
    {"signal", 's', Takes::value},       {"verbose", 'v', Takes::nothing},
};
constexpr OptionRules kTimeout{"fpv", "ks", "", kTimeoutLong, false};

constexpr Long kShellLong[] = {
    {"login", 'l', Takes::nothing},        {"noprofile", kOther, Takes::nothing}, {"norc", kOther, Takes::nothing},
    {"posix", kOther, Takes::nothing},     {"restricted", 'r', Takes::nothing},   {"verbose", 'v', Takes::nothing},
    {"noediting", kOther, Takes::nothing}, {"rcfile", kOther, Takes::value},      {"init-file", kOther, Takes::value},
};
constexpr OptionRules kShell{"abcefhklmnprstuvxBCDEHilPT", "oO", "", kShellLong, false};

std::string_view baseName(std::string_view path)
{
    while (path.size() > 1 && path.ends_with('/'))
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

ShellWord withText(const ShellWord &from, std::string text)
{
    ShellWord word = from;
    word.text = std::move(text);
    return word;
}

// `source` copied or moved into the folder `folder`.
void writtenInto(CommandSink &sink, const ShellWord &folder, const ShellWord &source, bool parents)
{
    if (!folder.plain || !source.plain)
        return;
    std::string_view name = source.text;
    if (parents) {
        name.remove_prefix(std::min(name.find_first_not_of('/'), name.size()));
    } else {
        name = baseName(name);
        if (name == "/" || name == "." || name == "..")
            name = {};
    }
    if (name.empty())
        sink.written(folder);
    else
        sink.written(withText(folder, joinPath(folder.text, name)));
}

// cp, mv and install: the destination file, or each source's file in the destination folder.
void writeDestinations(const ReadOptions &read, CommandSink &sink, bool moving)
{
    const bool parents = read.has(kParents);
    std::span<const ShellWord *const> sources = read.operands;
    if (const ReadOptions::Option *folder = read.last('t')) {
        for (const ShellWord *source : sources)
            writtenInto(sink, folder->value, *source, parents);
    } else if (sources.size() >= 2) {
        const ShellWord &destination = *sources.back();
        sources = sources.first(sources.size() - 1);
        if (read.has('T')) {
            if (sources.size() == 1)
                sink.written(destination);
        } else if (sources.size() > 1 || destination.text.ends_with('/') || parents) {
            for (const ShellWord *source : sources)
                writtenInto(sink, destination, *source, parents);
        } else if (sink.releasing()) {
            // The command may have made the folder: give back either.
            sink.written(destination);
            writtenInto(sink, destination, *sources.front(), false);
        } else if (sink.isFolder(destination)) {
            writtenInto(sink, destination, *sources.front(), false);
        } else {
            sink.written(destination);
        }
    } else {
        return;
    }
    if (moving)
        for (const ShellWord *source : sources)
            sink.written(*source);
}

void writeOperands(const ReadOptions &read, CommandSink &sink)
{
    for (const ShellWord *operand : read.operands)
        sink.written(*operand);
}

// The backup of `file` that "-i SUFFIX" makes: SUFFIX appended, or each "*" in it replaced by
// the file's name as written (sed and perl alike).
void writtenInPlace(CommandSink &sink, const ShellWord &file, const ShellWord &suffix)
{
    sink.written(file);
    if (suffix.text.empty() || !file.plain || !suffix.plain)
        return;
    if (suffix.text.find('*') == std::string::npos) {
        sink.written(withText(file, file.text + suffix.text));
        return;
    }
    std::string backup;
    for (const char c : suffix.text) {
        if (c == '*')
            backup.append(file.text);
        else
            backup.push_back(c);
    }
    ShellWord word = withText(file, backup);
    word.homePrefix = false;
    sink.written(word);
}

void writeSed(const ReadOptions &read, CommandSink &sink)
{
    const ReadOptions::Option *inPlace = read.last('i');
    if (!inPlace)
        return;
    std::span<const ShellWord *const> files = read.operands;
    if (!read.has('e') && !read.has('f')) {
        if (files.empty())
            return;
        files = files.subspan(1); // the script
    }
    for (const ShellWord *file : files)
        writtenInPlace(sink, *file, inPlace->value);
}

// perl's switches are its own: "-pi.bak", "-i -pe CODE", "-lne", "-0777"; the first word that is
// no switch ends them.
void writePerl(std::span<const ShellWord> arguments, CommandSink &sink)
{
    std::optional<ShellWord> inPlace;
    bool code = false;
    std::size_t i = 0;
    for (; i < arguments.size(); ++i) {
        const ShellWord &word = arguments[i];
        const std::string &text = word.text;
        if (!word.plain && text.starts_with('-'))
            return;
        if (text == "--") {
            ++i;
            break;
        }
        if (text.size() < 2 || text.front() != '-')
            break;
        for (std::size_t at = 1; at < text.size(); ++at) {
            const char c = text[at];
            if (c == 'i') {
                inPlace = withText(word, text.substr(at + 1));
                break;
            }
            if (c == 'e' || c == 'E' || c == 'M' || c == 'm' || c == 'I') {
                code = code || c == 'e' || c == 'E';
                if (at + 1 == text.size() && ++i == arguments.size())
                    return;
                break;
            }
            if (c == 'l' || c == '0') {
                // Its value: octal digits, or "x" and hexadecimal ones after -0.
                std::string_view digits = "01234567";
                if (c == '0' && at + 1 < text.size() && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
                    digits = "0123456789abcdefABCDEF";
                    ++at;
                }
                while (at + 1 < text.size() && digits.find(text[at + 1]) != std::string_view::npos)
                    ++at;
                continue;
            }
            if (c == 'C' || c == 'x' || c == 'd' || c == 'D' || c == 'F')
                break; // the rest of the word is its value
            if (std::string_view("acfgnpsStTuUvVwWX").find(c) == std::string_view::npos)
                return;
        }
    }
    if (!inPlace)
        return;
    std::span<const ShellWord> files = arguments.subspan(i);
    if (!code) {
        if (files.empty())
            return;
        files = files.subspan(1); // the program file
    }
    for (const ShellWord &file : files)
        writtenInPlace(sink, file, *inPlace);
}

void writeCopy(std::span<const ShellWord> arguments, CommandSink &sink, const OptionRules &rules, bool moving)
{
    if (const std::optional<ReadOptions> read = readOptions(arguments, rules))
        writeDestinations(*read, sink, moving);
}

// cd DIR and pushd DIR; any other form leaves the folder unknown.
void changeFolder(std::span<const ShellWord> arguments, CommandSink &sink, bool pushing)
{
    std::size_t i = 0;
    for (; !pushing && i < arguments.size() && arguments[i].plain; ++i) {
        const std::string &text = arguments[i].text;
        if (text == "--") {
            ++i;
            break;
        }
        if (text.size() < 2 || text.front() != '-' || text.find_first_not_of("LPe@", 1) != std::string::npos)
            break;
    }
    const std::span<const ShellWord> operands = arguments.subspan(i);
    if (operands.empty() && !pushing) {
        ShellWord home;
        home.text = "~";
        home.homePrefix = true;
        sink.changeFolder(&home);
        return;
    }
    const bool other =
        operands.size() != 1 || (operands[0].plain && operands[0].text.find_first_of(pushing ? "+-" : "-") == 0);
    sink.changeFolder(other ? nullptr : &operands[0]);
}

void runShell(std::span<const ShellWord> arguments, CommandSink &sink)
{
    const std::optional<ReadOptions> read = readOptions(arguments, kShell);
    if (read && read->has('c') && !read->operands.empty())
        sink.script(*read->operands.front());
}

} // namespace

void findWrites(std::span<const ShellWord> words, CommandSink &sink)
{
    while (!words.empty() && words.front().plain) {
        const std::string_view name = baseName(words.front().text);
        const std::span<const ShellWord> arguments = words.subspan(1);
        // A program run by another: what comes after that one's own options.
        const auto runs = [&](const OptionRules &rules, std::size_t skipped = 0) {
            const std::optional<ReadOptions> read = readOptions(arguments, rules);
            if (!read || read->firstOperand + skipped >= arguments.size())
                return false;
            words = arguments.subspan(read->firstOperand + skipped);
            return true;
        };
        if (name == "sudo" || name == "env") {
            if (!runs(name == "sudo" ? kSudo : kEnv))
                return;
            while (!words.empty() && words.front().text.find('=') != std::string::npos &&
                   words.front().text.front() != '=')
                words = words.subspan(1); // NAME=value
            continue;
        }
        if (name == "command") {
            if (!runs(kCommand))
                return;
            continue;
        }
        if (name == "builtin" || name == "nohup") {
            if (!runs(kNohup))
                return;
            continue;
        }
        if (name == "nice" && !arguments.empty() && arguments.front().plain &&
            arguments.front().text.starts_with('-') &&
            arguments.front().text.find_first_not_of("-0123456789") == std::string::npos) {
            words = arguments.subspan(1); // nice -N
            continue;
        }
        if (name == "exec" || name == "time" || name == "nice" || name == "timeout") {
            const OptionRules &rules = name == "exec"   ? kExec
                                       : name == "time" ? kTime
                                       : name == "nice" ? kNice
                                                        : kTimeout;
            if (!runs(rules, name == "timeout" ? 1 : 0))
                return;
            continue;
        }

        if (name == "tee" || name == "rm" || name == "touch" || name == "truncate") {
            const OptionRules &rules = name == "tee"     ? kTee
                                       : name == "rm"    ? kRemove
                                       : name == "touch" ? kTouch
                                                         : kTruncate;
            if (const std::optional<ReadOptions> read = readOptions(arguments, rules))
                writeOperands(*read, sink);
        } else if (name == "sed") {
            if (const std::optional<ReadOptions> read = readOptions(arguments, kSed))
                writeSed(*read, sink);
        } else if (name == "perl") {
            writePerl(arguments, sink);
        } else if (name == "cp") {
            writeCopy(arguments, sink, kCopy, false);
        } else if (name == "mv") {
            writeCopy(arguments, sink, kMove, true);
        } else if (name == "install") {
            const std::optional<ReadOptions> read = readOptions(arguments, kInstall);
            if (read && !read->has('d'))
                writeDestinations(*read, sink, false);
        } else if (name == "dd") {
            const ShellWord *output = nullptr;
            for (const ShellWord &word : arguments)
                if (word.text.starts_with("of="))
                    output = &word;
            if (output) {
                ShellWord file = withText(*output, output->text.substr(3));
                file.homePrefix = output->homeAfterEquals;
                sink.written(file);
            }
        } else if (name == "cd" || name == "pushd") {
            changeFolder(arguments, sink, name == "pushd");
        } else if (name == "popd") {
            sink.changeFolder(nullptr);
        } else if (name == "bash" || name == "sh" || name == "dash" || name == "zsh" || name == "ksh") {
            runShell(arguments, sink);
        }
        return;
    }
}

} // namespace tt::hook
