#include "hookclient/HookRun.h"

#include "hookclient/HookInput.h"
#include "hookclient/HookPaths.h"
#include "hookclient/HookText.h"
#include "hookclient/LockCall.h"
#include "hookclient/ShellInput.h"
#include "hookclient/StopGuard.h"
#include "hookclient/ToolCallReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include <poll.h>
#include <unistd.h>

namespace tt::hook {

namespace {

constexpr double kAfterDeadline = 1.0;     // to give back what was granted once the deadline has passed
constexpr std::size_t kParallelCalls = 16; // releases in flight at once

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

// The agent's input, read as it arrives and kept only as far as the hook uses it; the run's
// deadline holds for it too. The text of what made it unreadable, if anything did.
std::optional<std::string> readInput(StopGuard &guard, ToolCallReader &reader)
{
    std::optional<std::string> unreadable;
    std::vector<char> chunk(65536);
    for (;;) {
        guard.waitFor(STDIN_FILENO, POLLIN, 1e300);
        const ssize_t count = ::read(STDIN_FILENO, chunk.data(), chunk.size());
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count <= 0)
            break;
        if (unreadable)
            continue; // read to the end all the same, as the agent expects its input taken
        try {
            reader.feed(std::string_view(chunk.data(), std::size_t(count)));
        } catch (const std::invalid_argument &error) {
            unreadable = error.what();
        }
    }
    if (!unreadable) {
        try {
            reader.finish();
        } catch (const std::invalid_argument &error) {
            unreadable = error.what();
        }
    }
    return unreadable;
}

class Run
{
public:
    Run(StopGuard &guard, bool pre, double budgetSeconds, double postBudget)
        : m_pre(pre), m_budget(budgetSeconds), m_postBudget(postBudget), m_guard(guard)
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
    std::vector<CallResult> release(const std::vector<std::string> &files, double until)
    {
        std::vector<QueryParams> requests;
        for (const std::string &path : files)
            requests.push_back(params(path));
        return callEach(m_guard, *m_port, "/release", requests, until, kParallelCalls);
    }
    // What was granted, and with `inFlight` the file whose request got no answer: the server may
    // have granted it just as the run hung up.
    std::vector<std::string> held(bool inFlight) const
    {
        std::vector<std::string> files = m_granted;
        if (inFlight && m_current && (files.empty() || files.back() != *m_current))
            files.push_back(*m_current);
        return files;
    }
    void giveBack(bool inFlight)
    {
        release(held(inFlight), std::max(m_budget.end, now() + 0.2));
        m_granted.clear();
    }

    bool m_pre;
    Budget m_budget;
    double m_postBudget; // what a "post" may take: the time to give everything back after a signal
    StopGuard &m_guard;
    std::optional<int> m_port;
    std::string m_agent;
    std::optional<std::string> m_session;
    std::vector<std::string> m_granted;
    std::optional<std::string> m_current; // the file whose acquire is in flight, or was last
    bool m_shellWrite = false;            // the files are those a shell command writes
};

int Run::run(const std::string &script, const std::vector<std::string> &args)
{
    const std::string dataDir = parentPath(parentPath(resolvedPath(script)));
    ToolCallReader reader;
    const std::optional<std::string> unreadable = readInput(m_guard, reader);
    const ToolCall &call = reader.call();
    // A review that Codex records runs no tool, and no "post" follows to give a lock back.
    if (!unreadable && call.reviewOnly)
        return 0;
    // However long the paths, the run ends by its deadline.
    std::size_t pulses = 0;
    const Pulse pulse = [&] {
        if (++pulses % 64 == 0)
            m_guard.checkStop();
    };
    // A shell command that plainly writes nothing goes ahead at once, whatever the server's state.
    std::optional<std::vector<std::string>> shellFiles;
    if (!unreadable && isShellTool(call)) {
        shellFiles = shellWrittenFiles(call, !m_pre, pulse);
        if (shellFiles->empty())
            return 0;
    }
    try {
        m_port = readPort(dataDir);
    } catch (const NotRunning &why) {
        if (m_pre)
            say(std::string("lock server not running (") + why.what() + "); edit not locked");
        return 0;
    }
    if (unreadable) {
        if (!m_pre)
            return 0;
        say("cannot read the hook input (" + *unreadable + "); edit blocked");
        return 2;
    }
    std::vector<std::string> files;
    try {
        const Identity who = identity(agentName(args), call);
        m_agent = who.agent;
        m_session = who.session;
        files = shellFiles ? std::move(*shellFiles) : editedFiles(call, pulse);
        m_shellWrite = shellFiles.has_value();
    } catch (const TooLarge &why) {
        if (!m_pre)
            return 0;
        say(toolName(call) + ": " + why.what() + ", so the edit was not locked; edit blocked");
        return 2;
    }
    if (files.empty()) {
        if (!m_pre)
            return 0;
        // The agent runs this hook only for its edit tools: an edit whose file cannot be found
        // must not go ahead unnoticed.
        say(toolName(call) + ": no file path found in the tool input, so the edit was not locked; edit blocked");
        return 2;
    }

    if (!m_pre) {
        const std::vector<CallResult> results = release(files, m_budget.end);
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (results[i].kind == CallResult::Kind::notRunning)
                return 0;
            if (results[i].kind == CallResult::Kind::failed)
                say(files[i] + ": release failed (" + results[i].why + ")");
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
        if (m_shellWrite)
            query.emplace_back("writer", "shell"); // judged by the rate rule only
        LockAnswer answer;
        try {
            answer = callLockServer(m_guard, *m_port, "/acquire", query, m_budget.work);
        } catch (const NotRunning &why) {
            giveBack(false);
            say(std::string("lock server not running (") + why.what() + "); edit not locked");
            return 0;
        } catch (const Failed &why) {
            giveBack(true);
            say(path + ": " + why.what() + "; edit blocked");
            return 2;
        }
        const nlohmann::json &body = answer.body;
        if (body.value("status", nlohmann::json()) == "GRANTED") {
            const auto file = body.find("file");
            m_granted.push_back(file != body.end() && file->is_string() ? file->get<std::string>() : path);
            continue;
        }
        // Any other answer (busy, tripped, the server shutting down) means another agent may
        // hold the file: the edit waits, with the server's own words.
        giveBack(false);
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
    // Give back what was granted: after a signal within the time a "post" has (the agent is done
    // with this edit), after the deadline within a short grace, before the agent stops waiting.
    m_guard.ignoreSignals();
    const bool deadline = stop.reason == "deadline";
    const double window = deadline ? kAfterDeadline : m_postBudget;
    const double start = now();
    m_guard.setDeadline(start + window);
    if (m_port && m_pre) {
        try {
            release(held(true), start + window * 0.9);
        } catch (const Stopped &) {
        }
    }
    const std::string where = m_current ? *m_current + ": " : "";
    if (deadline) {
        if (!m_pre) {
            say("release did not finish within " + seconds(m_budget.seconds) + " s");
            return 0;
        }
        say(where + "no lock within " + seconds(m_budget.seconds) + " s; edit blocked");
        return 2;
    }
    say("stopped by " + stop.reason + (m_pre ? "; edit blocked" : ""));
    // A failing "post" would make Gemini CLI hide the tool's own result from the model.
    return m_pre ? 2 : 0;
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
        const std::string agent = agentName(rest);
        Run run(guard, pre, budgetFor(pre, agent), budgetFor(false, agent));
        try {
            return run.run(script, rest);
        } catch (const Stopped &stop) {
            return run.stopped(stop);
        }
    } catch (const Stopped &stop) {
        say("stopped by " + stop.reason);
        return pre ? 2 : 0;
    } catch (const std::exception &error) {
        // Anything unforeseen: block a "pre" (the server may be guarding this file), never a "post".
        say(std::string("hook failed: ") + error.what());
        return pre ? 2 : 0;
    }
}

} // namespace tt::hook
