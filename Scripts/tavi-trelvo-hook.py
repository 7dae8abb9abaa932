"""TaviTrelvo edit hook program, started by tavi-trelvo-hook.sh next to it when the native client
tavi-trelvo-hook (which does the same without an interpreter to start) is not installed there:

    python3 -I -S tavi-trelvo-hook.py <hook script path> pre|post [--agent ID]

"pre" locks every file the agent's edit tool will change and exits 0 when all are granted (or the
application is not running, so quitting it never blocks editing), else 2 with the reason on
standard error: exit 2 is what makes the agent drop the edit. "post" releases them and exits 0.
The hook input is the agent's JSON on standard input; the data directory's "port" file names the
lock server's port on 127.0.0.1.

It runs on every edit, so it starts lean: no site packages and only built-in modules (the C JSON
decoder and a plain socket, so proxy settings never apply).
"""

import os
import sys
import time
import _socket
import _signal as signal  # the C module: the signal package would import enum, a cost on every edit
import _stat as stat

# An agent ends its hook with SIGTERM, a closed terminal sends SIGHUP, Ctrl-C SIGINT.
SIGNAL_NAMES = {signal.SIGTERM: "SIGTERM", signal.SIGHUP: "SIGHUP", signal.SIGINT: "SIGINT"}

# Each run ends by its own deadline, before the agent stops waiting for the hook: an agent that
# gives up on a "pre" hook lets the edit through, locked or not. The agents allow 120 s for "pre"
# and 15 s for "post" unless listed below.
PRE_BUDGET = 110.0
POST_BUDGET = 12.0
# Qwen Code waits at most 60 s for any PreToolUse hook, whatever its configured timeout says.
AGENT_PRE_BUDGETS = {"qwen-code": 45.0}
# Lowers the budget (never raises it), so a test need not wait minutes.
BUDGET_VARIABLE = "TAVITRELVO_HOOK_DEADLINE"
AFTER_DEADLINE = 1.0  # to give back what was granted once the deadline has passed
PARALLEL_CALLS = 16  # releases in flight at once
# The input is read up to this size; an edit whose input is larger is blocked (the native client
# reads any size, keeping only what it needs).
MAX_INPUT = 16 << 20
MAX_PATH_BYTES = 4 << 20  # of the files one edit names
TOO_MANY_PATHS = "the file paths in the tool input come to more than 4 MiB"

UNRESERVED = frozenset(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~")
MAX_ANSWER = 1 << 20

# Where the agents' edit tools name the file they change.
PATH_KEYS = ("file_path", "path", "filePath", "notebook_path", "absolute_path")
# Edit tools that change several files list them under one of these, one object per file.
MULTI_FILE_KEYS = ("edits", "files", "changes")
LIST_KEYS = ("file_paths", "paths", "filePaths")
# The argument holding the patch text of a patch tool (Devin "input", OpenCode "patchText", Codex
# "command"); nothing else is ever read as a patch, so a patch quoted inside a file's new
# content locks nothing.
PATCH_KEYS = ("input", "patch", "patchText", "command")
PATCH_MARKERS = ("*** Update File:", "*** Add File:", "*** Delete File:", "*** Move to:")


class NotRunning(Exception):
    """The application is not running: no usable port file, or nothing listens on the port."""


class Failed(Exception):
    """The server is there but the exchange went wrong."""


class Stopped(BaseException):
    """The run has to end now: its deadline passed or a signal asked it to."""


class TooLarge(Exception):
    """The input names more than the hook keeps: the edit cannot be locked."""


class Budget:
    """One overall deadline for the run; `work` leaves room to give back what was granted."""

    def __init__(self, seconds):
        self.seconds = seconds
        self.start = time.monotonic()
        self.end = self.start + seconds
        self.work = self.end - min(3.0, seconds * 0.1)
        # The server hashes and snapshots a granted file before it answers.
        self.grace = min(12.0, seconds * 0.2)

    def left(self, until=None):
        return (self.work if until is None else until) - time.monotonic()


def say(text):
    sys.stderr.write("TaviTrelvo: " + text + "\n")
    sys.stderr.flush()


def on_alarm(signum, frame):
    raise Stopped("deadline")


def on_signal(signum, frame):
    raise Stopped(SIGNAL_NAMES.get(signum, "signal %d" % signum))


def parse_json(data):
    """JSON through the C decoder of CPython: importing the json package costs more than a run."""
    text = data.decode("utf-8") if isinstance(data, bytes) else data
    try:
        import _json

        class Options:
            strict = True
            object_hook = None
            object_pairs_hook = None
            parse_float = float
            parse_int = int

            @staticmethod
            def parse_constant(name):
                return float(name.replace("Infinity", "inf"))

        scan = _json.make_scanner(Options)
    except (ImportError, AttributeError, TypeError):
        import json
        return json.loads(text)
    text = text.strip(" \t\r\n")
    try:
        value, end = scan(text, 0)
    except StopIteration:
        raise ValueError("not JSON")
    except Exception:
        # The bare scanner cannot always describe a fault; the full decoder does.
        import json
        return json.loads(text)
    if end != len(text):
        raise ValueError("extra data after the JSON value")
    return value


def read_port(data_dir):
    path = os.path.join(data_dir, "port")
    # Without blocking, and only a regular file: a named pipe there must not hang the edit.
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    except OSError:
        raise NotRunning("no port file in " + data_dir)
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            raise NotRunning("the port file in " + data_dir + " is not a regular file")
        text = os.read(fd, 64).strip()
    except OSError:
        raise NotRunning("unreadable port file in " + data_dir)
    finally:
        os.close(fd)
    if not text.isdigit() or not 0 < int(text) < 65536:
        raise NotRunning("unusable port file in " + data_dir)
    return int(text)


def encode(value):
    return "".join(chr(b) if b in UNRESERVED else "%%%02X" % b
                   for b in value.encode("utf-8", "surrogateescape"))


def call(port, endpoint, params, until):
    """One request; the whole exchange, not each read, must end by `until` (a monotonic time)."""
    query = "&".join(name + "=" + encode(value) for name, value in params)
    head = ("GET " + endpoint + "?" + query + " HTTP/1.1\r\nHost: 127.0.0.1:" + str(port) +
            "\r\nConnection: close\r\n\r\n")

    def left():
        remaining = until - time.monotonic()
        if remaining <= 0:
            raise TimeoutError()
        return remaining

    sock = _socket.socket(_socket.AF_INET, _socket.SOCK_STREAM)
    chunks = []
    size = 0
    try:
        sock.settimeout(min(3.0, left()))
        try:
            sock.connect(("127.0.0.1", port))
        except ConnectionRefusedError:
            raise NotRunning("nothing listens on 127.0.0.1:" + str(port))
        sock.settimeout(left())
        sock.sendall(head.encode("ascii"))
        while True:
            sock.settimeout(left())
            chunk = sock.recv(65536)
            if not chunk:
                break
            chunks.append(chunk)
            size += len(chunk)
            if size > MAX_ANSWER:
                raise Failed("oversized answer from the lock server")
    except (NotRunning, Failed):
        raise
    except TimeoutError:
        raise Failed("no answer from the lock server in time")
    except OSError as error:
        raise Failed("lock server connection failed: " + str(error))
    finally:
        sock.close()
    raw = b"".join(chunks)
    head_end = raw.find(b"\r\n\r\n")
    status_line = raw.split(b"\r\n", 1)[0].split()
    if head_end < 0 or len(status_line) < 2 or not status_line[1].isdigit():
        raise Failed("unreadable answer from the lock server")
    code = int(status_line[1])
    try:
        answer = parse_json(raw[head_end + 4:])
    except ValueError:
        answer = None
    if not isinstance(answer, dict):
        answer = {"status": "HTTP " + str(code)}
    return code, answer


def call_each(port, endpoint, requests, until):
    """One call per element of `requests`, up to PARALLEL_CALLS at a time, so thousands of
    releases take a moment. Returns per request its answer or the NotRunning or Failed that ended
    it. Once a connection is refused (the application has gone), no further call is started:
    those not made come back NotRunning too."""
    results = [None] * len(requests)
    waiting = list(range(len(requests) - 1, -1, -1))  # taken from the end: first request first
    refused = []
    errors = []

    def work():
        while waiting and not refused:
            try:
                index = waiting.pop()
            except IndexError:
                return
            try:
                results[index] = call(port, endpoint, requests[index], until)
            except NotRunning as why:
                results[index] = why
                refused.append(index)
            except Failed as why:
                results[index] = why
            except Exception as error:  # reported by the caller, as a call of its own would be
                errors.append(error)
                results[index] = Failed(repr(error))

    if len(requests) <= 1:
        work()
    else:
        import _thread
        finished = []
        for _ in range(min(PARALLEL_CALLS, len(requests))):
            done = _thread.allocate_lock()
            done.acquire()

            def worker(done=done):
                try:
                    work()
                finally:
                    done.release()

            _thread.start_new_thread(worker, ())
            finished.append(done)
        for done in finished:
            # In short waits: the deadline's alarm may reach another thread, and its handler runs
            # only when this one looks up.
            while not done.acquire(True, 0.05):
                pass
    if errors:
        raise errors[0]
    return [NotRunning("nothing listens on 127.0.0.1:" + str(port)) if result is None else result
            for result in results]


def patch_paths(text):
    paths = []
    for line in text.splitlines():
        for marker in PATCH_MARKERS:
            if line.startswith(marker):
                path = line[len(marker):].strip()
                if path:
                    paths.append(path)
    return paths


def named_paths(tool_input):
    """The paths under the path keys of the tool input and of its per-file entries."""
    found = []

    def take(value):
        if isinstance(value, str):
            found.append(value)
        elif isinstance(value, list):
            found.extend(item for item in value if isinstance(item, str))

    def from_object(value):
        for key in PATH_KEYS:
            take(value.get(key))

    from_object(tool_input)
    for key in LIST_KEYS:
        take(tool_input.get(key))
    for key in MULTI_FILE_KEYS:
        entries = tool_input.get(key)
        if isinstance(entries, list):
            for entry in entries:
                if isinstance(entry, dict):
                    from_object(entry)
    return found


def tool_name(data):
    name = data.get("tool_name", data.get("toolName"))
    return name if isinstance(name, str) and name else "the tool"


def edited_files(data):
    tool_input = data.get("tool_input", data.get("toolInput"))
    found = []
    is_patch_tool = "patch" in tool_name(data).lower()
    if isinstance(tool_input, dict):
        found.extend(named_paths(tool_input))
        if is_patch_tool:
            for key in PATCH_KEYS:
                if isinstance(tool_input.get(key), str):
                    found.extend(patch_paths(tool_input[key]))
    elif isinstance(tool_input, str) and is_patch_tool:
        found.extend(patch_paths(tool_input))  # a patch tool whose whole input is the patch

    cwd = data.get("cwd")
    if not isinstance(cwd, str) or not cwd.strip():
        cwd = os.getcwd()
    cwd = os.path.expanduser(cwd.strip())
    absolute = set()
    size = 0
    for path in found:
        # As the agents' tools read a path: surrounding blanks dropped, "~" for the home folder.
        path = os.path.expanduser(path.strip())
        if not path:
            continue
        path = path if path.startswith("/") else os.path.join(cwd, path)
        size += len(path) + 32
        if size > MAX_PATH_BYTES:
            raise TooLarge(TOO_MANY_PATHS)
        absolute.add(path)
    # One order for every agent, by the resolved path the server locks: two edits that reach the
    # same files through different symbolic links then cannot wait for each other forever.
    return sorted(absolute, key=os.path.realpath)


def session_tag(session):
    """A short, evenly spread tag of the whole session id: ids that begin alike still differ."""
    try:
        from _sha2 import sha256
    except ImportError:
        try:
            from _sha256 import sha256
        except ImportError:
            from hashlib import sha256
    return sha256(session.encode("utf-8", "surrogateescape")).hexdigest()[:8]


def agent_name(args):
    agent = os.environ.get("TAVITRELVO_AGENT", "")
    for index, arg in enumerate(args):
        if arg == "--agent" and index + 1 < len(args):
            agent = args[index + 1]
        elif arg.startswith("--agent="):
            agent = arg[len("--agent="):]
    return agent or "unknown-agent"


def identity(agent, data):
    # Two sessions of one agent must never share an agent id or a session: the server would
    # grant one of them the locks the other holds. Subagents of one session edit side by side
    # as well, so each is a holder of its own.
    session = data.get("session_id", data.get("sessionId"))
    if not isinstance(session, str) or not session:
        session = None
    else:
        agent += ":" + session_tag(session)
    subagent = data.get("agent_id")
    if isinstance(subagent, str) and subagent:
        agent += ":" + subagent
        if session:
            session += ":" + subagent
    return agent, session


def budget_for(mode, agent):
    seconds = PRE_BUDGET if mode == "pre" else POST_BUDGET
    if mode == "pre":
        seconds = min(seconds, AGENT_PRE_BUDGETS.get(agent.split(":")[0], seconds))
    try:
        override = float(os.environ.get(BUDGET_VARIABLE, ""))
        if 0 < override < seconds:
            seconds = override
    except ValueError:
        pass
    return seconds


class Run:
    def __init__(self, mode, budget, post_budget):
        self.mode = mode
        self.budget = budget
        self.post_budget = post_budget  # the time to give everything back after a signal
        self.port = None
        self.agent = None
        self.session = None
        self.granted = []
        self.current = None  # the file whose acquire is in flight, or was last

    def params(self, path):
        params = [("file", path), ("agent", self.agent)]
        if self.session:
            params.append(("session", self.session))
        return params

    def release(self, files, until):
        return call_each(self.port, "/release", [self.params(path) for path in files], until)

    def held(self, in_flight):
        """What was granted, and with `in_flight` the file whose request got no answer: the
        server may have granted it just as the run hung up."""
        files = list(self.granted)
        if in_flight and self.current is not None and (not files or files[-1] != self.current):
            files.append(self.current)
        return files

    def give_back(self, in_flight=False):
        self.release(self.held(in_flight), max(self.budget.end, time.monotonic() + 0.2))
        self.granted = []


def read_input():
    """The agent's input, or None when it is larger than MAX_INPUT; the rest is read all the
    same (and dropped), as the agent expects its input taken."""
    chunks = []
    size = 0
    while True:
        chunk = os.read(0, 1 << 20)
        if not chunk:
            return b"".join(chunks) if chunks is not None else None
        size += len(chunk)
        if chunks is not None:
            chunks.append(chunk)
            if size > MAX_INPUT:
                chunks = None


def run(script, args, state):
    data_dir = os.path.dirname(os.path.dirname(os.path.realpath(script)))
    mode = state.mode
    raw = read_input()
    try:
        state.port = read_port(data_dir)
    except NotRunning as why:
        if mode == "pre":
            say("lock server not running (" + str(why) + "); edit not locked")
        return 0
    if raw is None:
        if mode == "post":
            return 0
        say("the hook input is larger than %d MiB, more than this hook reads, so the edit was not "
            "locked; edit blocked" % (MAX_INPUT >> 20))
        return 2
    try:
        data = parse_json(raw)
        if not isinstance(data, dict):
            raise ValueError("not a JSON object")
    except ValueError as error:
        if mode == "post":
            return 0
        say("cannot read the hook input (" + str(error) + "); edit blocked")
        return 2
    # A review that Codex records runs no tool, and no "post" follows to give a lock back.
    if data.get("review_only") is True:
        return 0
    state.agent, state.session = identity(agent_name(args), data)
    try:
        files = edited_files(data)
    except TooLarge as why:
        if mode == "post":
            return 0
        say(tool_name(data) + ": " + str(why) + ", so the edit was not locked; edit blocked")
        return 2
    if not files:
        if mode == "post":
            return 0
        # The agent runs this hook only for its edit tools: an edit whose file cannot be found
        # must not go ahead unnoticed.
        say(tool_name(data) + ": no file path found in the tool input, so the edit was not locked; "
            "edit blocked")
        return 2

    if mode == "post":
        for path, result in zip(files, state.release(files, state.budget.end)):
            if isinstance(result, NotRunning):
                return 0
            if isinstance(result, Failed):
                say(path + ": release failed (" + str(result) + ")")
        return 0

    for path in files:
        state.current = path
        wait = max(0.0, state.budget.left() - state.budget.grace)
        params = state.params(path) + [("timeout", "%.3f" % wait)]
        try:
            code, answer = call(state.port, "/acquire", params, state.budget.work)
        except NotRunning as why:
            state.give_back()
            say("lock server not running (" + str(why) + "); edit not locked")
            return 0
        except Failed as why:
            state.give_back(in_flight=True)
            say(path + ": " + str(why) + "; edit blocked")
            return 2
        if answer.get("status") == "GRANTED":
            state.granted.append(answer.get("file") if isinstance(answer.get("file"), str) else path)
            continue
        # Any other answer (busy, tripped, the server shutting down) means another agent may hold
        # the file: the edit waits, with the server's own words.
        state.give_back()
        message = answer.get("message")
        if not isinstance(message, str) or not message:
            message = str(answer.get("status") or "HTTP " + str(code))
        say(path + ": " + message)
        return 2
    return 0


def main(argv):
    script, args = argv[1], argv[2:]
    mode = args[0] if args else ""
    if mode not in ("pre", "post"):
        say("usage: tavi-trelvo-hook.sh pre|post [--agent ID]")
        return 2
    agent = agent_name(args[1:])
    state = Run(mode, Budget(budget_for(mode, agent)), budget_for("post", agent))
    # The deadline holds whatever the run waits for: its input, the server, a slow disk.
    signal.signal(signal.SIGALRM, on_alarm)
    signal.setitimer(signal.ITIMER_REAL, state.budget.seconds)
    try:
        return run(script, args[1:], state)
    except Stopped as stop:
        # Give back what was granted: after a signal within the time a "post" has (the agent is
        # done with this edit), after the deadline within a short grace, before the agent stops
        # waiting.
        for number in SIGNAL_NAMES:
            signal.signal(number, signal.SIG_IGN)
        deadline = str(stop) == "deadline"
        window = AFTER_DEADLINE if deadline else state.post_budget
        signal.setitimer(signal.ITIMER_REAL, window)
        try:
            if state.port is not None and mode == "pre":
                state.release(state.held(True), time.monotonic() + window * 0.9)
        except (Stopped, NotRunning, Failed):
            pass
        signal.setitimer(signal.ITIMER_REAL, 0)
        where = (state.current + ": ") if state.current else ""
        if deadline:
            if mode == "post":
                say("release did not finish within %g s" % state.budget.seconds)
                return 0
            say(where + "no lock within %g s; edit blocked" % state.budget.seconds)
            return 2
        say("stopped by " + str(stop) + ("; edit blocked" if mode == "pre" else ""))
        # A failing "post" would make Gemini CLI hide the tool's own result from the model.
        return 2 if mode == "pre" else 0


if __name__ == "__main__":
    # Before anything else, so a signal never ends the run with a traceback.
    for number in SIGNAL_NAMES:
        signal.signal(number, on_signal)
    try:
        code = main(sys.argv)
    except Stopped as stop:
        say("stopped by " + str(stop))
        code = 0 if sys.argv[2:3] == ["post"] else 2
    except Exception as error:
        # Anything unforeseen: block a "pre" (the server may be guarding this file), never a "post".
        say("hook failed: " + repr(error))
        code = 0 if sys.argv[2:3] == ["post"] else 2
    sys.exit(code)
