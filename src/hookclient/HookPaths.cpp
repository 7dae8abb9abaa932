#include "hookclient/HookPaths.h"

#include <climits>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tt::hook {

namespace {

// Paths go to system calls as C strings: a NUL inside would silently name another file.
std::string systemPath(std::string_view path)
{
    if (path.find('\0') != std::string_view::npos)
        throw std::invalid_argument("ValueError('embedded null byte')"); // as the Python program says it
    return std::string(path);
}

std::optional<std::string> homeOf(const std::string &user)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    const int error = user.empty() ? ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)
                                   : ::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (error != 0 || !found || !found->pw_dir)
        return std::nullopt;
    return std::string(found->pw_dir);
}

std::pair<std::string, std::string> splitPath(std::string_view path)
{
    const std::size_t cut = path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1;
    std::string head(path.substr(0, cut));
    if (head.find_first_not_of('/') != std::string::npos)
        head.erase(head.find_last_not_of('/') + 1);
    return {head, std::string(path.substr(cut))};
}

std::string normalPath(std::string_view path)
{
    if (path.empty())
        return ".";
    std::size_t slashes = path.starts_with('/') ? 1 : 0;
    if (path.starts_with("//") && !path.starts_with("///"))
        slashes = 2;
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t next = path.find('/', at);
        if (next == std::string_view::npos)
            next = path.size();
        const std::string_view part = path.substr(at, next - at);
        at = next + 1;
        if (part.empty() || part == ".")
            continue;
        if (part != ".." || (slashes == 0 && parts.empty()) || (!parts.empty() && parts.back() == ".."))
            parts.push_back(part);
        else if (!parts.empty())
            parts.pop_back();
    }
    std::string out(slashes, '/');
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out.push_back('/');
        out.append(parts[i]);
    }
    return out.empty() ? "." : out;
}

struct Resolved {
    std::string path;
    bool complete; // false: a link loop stopped the resolution
};

using Seen = std::map<std::string, std::optional<std::string>>;

// The folder part of `path` in place, as Python's os.path.split gives it.
void toParent(std::string &path)
{
    const std::size_t slash = path.rfind('/');
    const bool upward = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1) == "..";
    path.resize(slash == std::string::npos ? 0 : slash + 1);
    if (path.find_first_not_of('/') != std::string::npos)
        path.erase(path.find_last_not_of('/') + 1);
    if (upward)
        path = joinPath(joinPath(path, ".."), "..");
}

// `rest` resolved below the already resolved `path`; `seen` maps each link met to its target
// (none while that link is being resolved, which is how a loop shows). The path grows and shrinks
// in place, so a long path costs time in proportion to its length.
Resolved resolveBelow(std::string path, std::string_view rest, Seen &seen, const Pulse &pulse)
{
    if (rest.starts_with('/')) {
        rest.remove_prefix(1);
        path.assign(1, '/');
    }
    // Parts below one that cannot be looked at (missing, too long, not a folder) cannot be
    // either: they are not looked at until ".." leads back above it.
    std::size_t belowMissing = 0;
    std::size_t steps = 0;
    while (!rest.empty()) {
        if (pulse && ++steps % 1024 == 0)
            pulse();
        const std::size_t slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            if (!path.empty())
                toParent(path);
            else
                path = "..";
            if (belowMissing > 0)
                --belowMissing;
            continue;
        }
        const std::size_t parentLength = path.size();
        if (!path.empty() && !path.ends_with('/'))
            path.push_back('/');
        path.append(name);
        if (belowMissing > 0) {
            ++belowMissing;
            continue;
        }
        struct stat info {
        };
        if (::lstat(path.c_str(), &info) != 0) {
            belowMissing = 1;
            continue;
        }
        if (!S_ISLNK(info.st_mode))
            continue;
        std::string link = path;
        path.resize(parentLength);
        if (const auto known = seen.find(link); known != seen.end()) {
            if (known->second) {
                path = *known->second;
                continue;
            }
            return {joinPath(link, rest), false};
        }
        seen[link] = std::nullopt;
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
        if (length < 0)
            throw std::system_error(errno, std::generic_category(), link);
        Resolved inner =
            resolveBelow(std::move(path), std::string_view(target.data(), std::size_t(length)), seen, pulse);
        if (!inner.complete)
            return {joinPath(inner.path, rest), false};
        path = std::move(inner.path);
        seen[link] = path;
    }
    return {std::move(path), true};
}

} // namespace

std::string expandUser(std::string_view path)
{
    if (!path.starts_with('~'))
        return std::string(path);
    std::size_t cut = path.find('/', 1);
    if (cut == std::string_view::npos)
        cut = path.size();
    std::optional<std::string> home;
    if (cut == 1) {
        const char *variable = ::getenv("HOME");
        home = variable ? std::optional<std::string>(variable) : homeOf({});
    } else {
        home = homeOf(systemPath(path.substr(1, cut - 1)));
    }
    if (!home)
        return std::string(path);
    home->erase(home->find_last_not_of('/') == std::string::npos ? 0 : home->find_last_not_of('/') + 1);
    const std::string expanded = *home + std::string(path.substr(cut));
    return expanded.empty() ? "/" : expanded;
}

std::string joinPath(std::string_view head, std::string_view tail)
{
    if (tail.starts_with('/'))
        return std::string(tail);
    if (head.empty() || head.ends_with('/'))
        return std::string(head) + std::string(tail);
    return std::string(head) + "/" + std::string(tail);
}

std::string currentFolder()
{
    std::vector<char> cwd(PATH_MAX + 1);
    if (!::getcwd(cwd.data(), cwd.size()))
        throw std::system_error(errno, std::generic_category(), "getcwd");
    return cwd.data();
}

std::string parentPath(std::string_view path)
{
    return splitPath(path).first;
}

std::string resolvedPath(std::string_view path, const Pulse &pulse)
{
    systemPath(path); // Python refuses it at its first look at the file system
    Seen seen;
    Resolved whole = resolveBelow(std::string(), path, seen, pulse);
    if (whole.path.empty() || whole.path.front() != '/')
        whole.path = joinPath(currentFolder(), whole.path);
    return normalPath(whole.path);
}

} // namespace tt::hook
