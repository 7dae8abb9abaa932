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

// `rest` resolved below the already resolved `path`; `seen` maps each link met to its target
// (none while that link is being resolved, which is how a loop shows).
Resolved resolveBelow(std::string path, std::string_view rest, std::map<std::string, std::optional<std::string>> &seen)
{
    if (rest.starts_with('/')) {
        rest.remove_prefix(1);
        path.assign(1, '/');
    }
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            if (!path.empty()) {
                auto [head, tail] = splitPath(path);
                path = tail == ".." ? joinPath(joinPath(head, ".."), "..") : head;
            } else {
                path = "..";
            }
            continue;
        }
        std::string next = joinPath(path, name);
        struct stat info {
        };
        if (::lstat(systemPath(next).c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            path = std::move(next);
            continue;
        }
        if (const auto known = seen.find(next); known != seen.end()) {
            if (known->second) {
                path = *known->second;
                continue;
            }
            return {joinPath(next, rest), false};
        }
        seen[next] = std::nullopt;
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
        if (length < 0)
            throw std::system_error(errno, std::generic_category(), next);
        Resolved inner = resolveBelow(path, std::string_view(target.data(), std::size_t(length)), seen);
        if (!inner.complete)
            return {joinPath(inner.path, rest), false};
        path = inner.path;
        seen[next] = path;
    }
    return {path, true};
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

std::string parentPath(std::string_view path)
{
    return splitPath(path).first;
}

std::string resolvedPath(std::string_view path)
{
    std::map<std::string, std::optional<std::string>> seen;
    Resolved whole = resolveBelow(std::string(), path, seen);
    if (whole.path.empty() || whole.path.front() != '/') {
        std::vector<char> cwd(PATH_MAX + 1);
        if (!::getcwd(cwd.data(), cwd.size()))
            throw std::system_error(errno, std::generic_category(), "getcwd");
        whole.path = joinPath(cwd.data(), whole.path);
    }
    return normalPath(whole.path);
}

} // namespace tt::hook
