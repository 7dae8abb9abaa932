#include "hookclient/HookRun.h"

#include "hookclient/HookInput.h"
#include "hookclient/HookPaths.h"
#include "hookclient/HookText.h"
#include "hookclient/LockCall.h"
#include "hookclient/StopGuard.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include <poll.h>
#include <unistd.h>

namespace tt::hook {

namespace {

constexpr double kAfterDeadline = 1.0; // to give back what was granted once the run has to end

void say(const std::string &text)
{
    const std::string line = "TaviTrelvo: " + text + "\n";
    for (std::size_t written = 0; written < line.size();) {
        const ssize_t count = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        written += std::size_t(count);
    }
}

std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// One overall deadline for the run; `work` leaves room to give back what was granted.
struct Budget {
    explicit Budget(double total)
        : seconds(total), end(now() + total), work(end - std::min(3.0, total * 0.1)),
          // The server hashes and snapshots a granted file before it answers.
          grace(std::min(12.0, total * 0.2))
    {
    }
    double seconds;
    double end;
    double work;
    double grace;
};

// The agent's input, read whole; the run's deadline holds for it too.
std::string readInput(StopGuard &guard)
{
    std::string input;
    char chunk[65536];
    for (;;) {
        guard.waitFor(STDIN_FILENO, POLLIN, 1e300);
        const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (count > 0)
            input.append(chunk, std::size_t(count));
        else if (count == 0 || (errno != EINTR && errno != EAGAIN))
            return input;
    }
}

class Run
{
public:
    Run(StopGuard &guard, bool pre, double budgetSeconds) : m_pre(pre), m_budget(budgetSeconds), m_guard(guard)
    {
        m_guard.setDeadline(m_budget.end);
    }

    int run(const std::string &script, const std::vector<std::string> &args);
    int stopped(const Stopped &stop);

private:
    QueryParams params(const std::string &path) const
    {
        QueryParams params{{"file", path}, {"agent", m_agent}};
        if (m_session)
            params.emplace_back("session", *m_session);
        return params;
    }
    void release(const std::vector<std::string> &files, double until)
    {
        for (const std::string &path : files) {
            try {
                callLockServer(m_guard, *m_port, "/release", params(path), until);
            } catch (const NotRunning &) {
            } catch (const Failed &) {
            }
        }
    }
    void giveBack()
    {
        release(m_granted, std::max(m_budget.end, now() + 0.2));
        m_granted.clear();
    }

    bool m_pre;
    Budget m_budget;
    StopGuard &m_guard;
    std::optional<int> m_port;
    std::string m_agent;
    std::optional<std::string> m_session;
    std::vector<std::string> m_granted;
    std::optional<std::string> m_current; // the file whose request is in flight
};

int Run::run(const std::string &script, const std::vector<std::string> &args)
{
    const std::string dataDir = parentPath(parentPath(resolvedPath(script)));
    const std::string raw = readInput(m_guard);
    try {
        m_port = readPort(dataDir);
    } catch (const NotRunning &why) {
        if (m_pre)
            say(std::string("lock server not running (") + why.what() + "); edit not locked");
        return 0;
    }
    nlohmann::json data;
    try {
        data = parseJson(raw);
        if (!data.is_object())
            throw std::invalid_argument("not a JSON object");
    } catch (const std::invalid_argument &error) {
        if (!m_pre)
            return 0;
        say(std::string("cannot read the hook input (") + error.what() + "); edit blocked");
        return 2;
    }
    const Identity who = identity(agentName(args), data);
    m_agent = who.agent;
    m_session = who.session;
    const std::vector<std::string> files = editedFiles(data);
    if (files.empty()) {
        if (!m_pre)
            return 0;
        // The agent runs this hook only for its edit tools: an edit whose file cannot be found
        // must not go ahead unnoticed.
        say(toolName(data) + ": no file path found in the tool input, so the edit was not locked; edit blocked");
        return 2;
    }

    if (!m_pre) {
        for (const std::string &path : files) {
            m_current = path;
            try {
                callLockServer(m_guard, *m_port, "/release", params(path), m_budget.end);
            } catch (const NotRunning &) {
                return 0;
            } catch (const Failed &why) {
                say(path + ": release failed (" + why.what() + ")");
            }
        }
        m_guard.check();
        return 0;
    }

    for (const std::string &path : files) {
        m_current = path;
        char wait[32];
        std::snprintf(wait, sizeof wait, "%.3f", std::max(0.0, m_budget.work - now() - m_budget.grace));
        QueryParams query = params(path);
        query.emplace_back("timeout", wait);
        LockAnswer answer;
        try {
            answer = callLockServer(m_guard, *m_port, "/acquire", query, m_budget.work);
        } catch (const NotRunning &why) {
            giveBack();
            say(std::string("lock server not running (") + why.what() + "); edit not locked");
            return 0;
        } catch (const Failed &why) {
            giveBack();
            say(path + ": " + why.what() + "; edit blocked");
            return 2;
        }
        const nlohmann::json &body = answer.body;
        if (body.value("status", nlohmann::json()) == "GRANTED") {
            const auto file = body.find("file");
            m_granted.push_back(file != body.end() && file->is_string() ? file->get<std::string>() : path);
            continue;
        }
        giveBack();
        const auto message = body.find("message");
        std::string text = message != body.end() && message->is_string() ? message->get<std::string>() : "";
        if (text.empty()) {
            const auto status = body.find("status");
            text = status != body.end() && isTruthy(*status) ? displayText(*status) : "HTTP " + answer.code;
        }
        say(path + ": " + text);
        return 2;
    }
    // A signal that came with the last answer still ends the run, as it would have a moment earlier.
    m_guard.check();
    return 0;
}

int Run::stopped(const Stopped &stop)
{
    // Give back what was granted, within a short grace of its own.
    m_guard.ignoreSignals();
    const double start = now();
    m_guard.setDeadline(start + kAfterDeadline);
    if (m_port) {
        try {
            release(m_granted, start + kAfterDeadline * 0.8);
        } catch (const Stopped &) {
        }
    }
    const std::string where = m_current ? *m_current + ": " : "";
    if (stop.reason == "deadline") {
        if (!m_pre) {
            say(where + "release did not finish within " + seconds(m_budget.seconds) + " s");
            return 0;
        }
        say(where + "no lock within " + seconds(m_budget.seconds) + " s; edit blocked");
        return 2;
    }
    say("stopped by " + stop.reason + (m_pre ? "; edit blocked" : ""));
    return 2;
}

} // namespace

int runHook(const std::string &script, const std::vector<std::string> &args)
{
    // Before anything else, so a signal always ends the run in an orderly way.
    StopGuard guard;
    const std::string mode = args.empty() ? "" : args.front();
    if (mode != "pre" && mode != "post") {
        say("usage: tavi-trelvo-hook.sh pre|post [--agent ID]");
        return 2;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    const bool pre = mode == "pre";
    try {
        Run run(guard, pre, budgetFor(pre, agentName(rest)));
        try {
            return run.run(script, rest);
        } catch (const Stopped &stop) {
            return run.stopped(stop);
        }
    } catch (const Stopped &stop) {
        say("stopped by " + stop.reason);
        return 2;
    } catch (const std::exception &error) {
        // Anything unforeseen: block a "pre" (the server may be guarding this file), never a "post".
        say(std::string("hook failed: ") + error.what());
        return pre ? 2 : 0;
    }
}

} // namespace tt::hook
