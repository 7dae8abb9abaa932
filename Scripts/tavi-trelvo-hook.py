"""TaviTrelvo edit hook program, started by tavi-trelvo-hook.sh next to it when the native client
tavi-trelvo-hook (which does the same without an interpreter to start) is not installed there:

    python3 -I -S tavi-trelvo-hook.py <hook script path> pre|post [--agent ID]

"pre" locks every file the agent's edit tool will change, or its shell tool's command plainly
writes, and exits 0 when all are granted (or the application is not running, so quitting it never
blocks editing), else 2 with the reason on standard error: exit 2 is what makes the agent drop the
edit. A shell command that writes nothing this program can name goes ahead at once. "post"
releases them and exits 0.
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


# ---- shell tools: the files a command plainly writes (as the native client's ShellParser) ----

# The agents' shell tools: Claude Code's and Codex's "Bash", Qwen Code's and Gemini CLI's
# "run_shell_command", OpenCode's "bash", Codex's "shell", "exec_command" and "local_shell".
SHELL_TOOLS = ("bash", "run_shell_command", "shell", "exec_command", "local_shell")


def is_shell_tool(data):
    return tool_name(data).lower() in SHELL_TOOLS


def shell_written_files(data, release):
    """The files a shell tool's command plainly writes (see SHELL_READER)."""
    # The reader's own shell_written_files takes this function's place from now on.
    exec(compile(SHELL_READER, __file__ + ": SHELL_READER", "exec"), globals())
    return globals()["shell_written_files"](data, release)


# What reads a shell command, as the native client's ShellParser does. It is compiled only when a
# shell tool's call comes: as code of this program it would be compiled on every run, adding more
# than half to the time of every edit's run.
SHELL_READER = r'''
# A shell tool's command (a script, or an argument vector) and the folder it runs in, relative to
# "cwd": Claude Code, Qwen Code, Gemini CLI, Codex and OpenCode spell them so.
COMMAND_KEYS = ("command", "cmd")
FOLDER_KEYS = ("directory", "dir_path", "workdir")
MAX_TEXT = 1 << 20  # of a command, a folder or an argument vector, as the native client keeps it
MAX_NESTING = 32  # subshells, substitutions and quoted parts inside one another

# Longest first, so "&>>" is not read as "&>" and ">".
SHELL_OPERATORS = ("&>>", "<<-", "<<<", "&&", "||", ";;", ";&", "|&", "&>", "<<", "<>", "<&",
                   ">>", ">|", ">&", "((", ";", "&", "|", "(", ")", "<", ">")
OPERATOR_CHARACTERS = ";&|()<>"
NAME_CHARACTERS = frozenset("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")
DIGITS = "0123456789"
# Reserved words that open or close a compound command: the commands inside are read as they
# come; and compound commands this reader does not follow.
PASSED_OVER = ("!", "{", "}", "if", "then", "elif", "else", "fi", "do", "done", "while", "until")
UNREAD = ("case", "function", "coproc")
REDIRECTIONS = (">", ">>", ">|", "&>", "&>>", "<>", ">&", "<", "<<", "<<-", "<<<", "<&")
WRITING = (">", ">>", ">|", "&>", "&>>", "<>")  # open their target for writing

# A tilde prefix ("~" or "~name" up to the first unquoted "/") while a word is read.
HOME_NONE, HOME_OPEN, HOME_CLOSED, HOME_CANCELLED = range(4)


class UnreadableCommand(Exception):
    """The shell command uses what this reader does not follow: it locks nothing of it."""


def enter_level(scan):
    scan.nesting += 1
    if scan.nesting > MAX_NESTING:
        raise UnreadableCommand("nested too deeply")


class Word:
    """One word of a shell command after quote removal, as far as it can be known without
    running anything."""

    __slots__ = ("text", "plain", "quoted", "assignment", "home_prefix", "home_after_equals", "parts", "size",
                 "assignment_end")

    def __init__(self, text="", plain=True, quoted=False):
        self.text = text
        # While the lexer reads it: its text in pieces (joined once: adding to a long text one
        # character at a time would take time in the square of its length), their length, and
        # where the "=" of an assignment ends.
        self.parts = []
        self.size = 0
        self.assignment_end = 0
        # No expansion, substitution or pattern: `text` is exactly the argument the program gets.
        self.plain = plain
        self.quoted = quoted  # some of it was quoted or escaped: never a reserved word
        self.assignment = False  # NAME=value with NAME unquoted
        self.home_prefix = False  # begins with an unquoted "~" or "~name" up to the first "/"
        self.home_after_equals = False  # an unquoted "~" right after an assignment's "="

    def with_text(self, text):
        word = Word(text, self.plain, self.quoted)
        word.assignment = self.assignment
        word.home_prefix = self.home_prefix
        word.home_after_equals = self.home_after_equals
        return word


class Token:
    __slots__ = ("kind", "word", "op", "fd_number")

    def __init__(self, kind, word=None, op="", fd_number=False):
        self.kind = kind  # "word", "op", "newline" or "end"
        self.word = word
        self.op = op
        self.fd_number = fd_number  # a word of digits right before a redirection


def names_shell_folder(prefix):
    """"~+", "~-" and "~N" name the shell's own folders, which the hook cannot know."""
    return prefix != "" and (prefix[0] in "+-" or prefix[0] in DIGITS)


class ShellLexer:
    """Splits a bash script into words and operators with the shell's own quoting and escaping
    rules. It expands nothing: a word that would be expanded is marked as not plain. Commands
    inside a word go to `nested` (substitution, backquoted), which reads them on the spot."""

    def __init__(self, text, nested, scan):
        self.text = text
        self.at = 0
        self.nested = nested
        self.scan = scan
        self.here_documents = []
        self.conditional = False
        self.home = HOME_NONE
        self.home_equals = HOME_NONE
        self.name_so_far = True
        self.brace_open = False

    def char(self, offset=0):
        at = self.at + offset
        return self.text[at] if at < len(self.text) else ""

    def next(self):
        text = self.text
        while True:
            self.skip_blanks()
            if self.at >= len(text):
                return Token("end")
            if text[self.at] != "#":
                break
            end = text.find("\n", self.at)
            self.at = len(text) if end < 0 else end  # a comment
        c = text[self.at]
        if c == "\n":
            self.at += 1
            self.skip_here_documents()
            return Token("newline")
        if c in OPERATOR_CHARACTERS and not (c in "<>" and self.char(1) == "("):
            for op in SHELL_OPERATORS:
                if text.startswith(op, self.at):
                    self.at += len(op)
                    return Token("op", op=op)
        word = self.read_word()
        following = self.char()
        fd_number = (not word.quoted and word.text != "" and all(c in DIGITS for c in word.text)
                     and following != "" and following in "<>" and self.char(1) != "(")
        return Token("word", word, fd_number=fd_number)

    def here_document(self, delimiter, strip_tabs):
        self.here_documents.append((delimiter, strip_tabs))

    def skip_arithmetic(self):
        self.skip_parenthesised(2)

    def skip_conditional(self):
        """After "[[": the words of a conditional up to "]]", where "<", ">" and "(" are no
        operators."""
        self.conditional = True
        while True:
            self.skip_blanks()
            while self.char() == "\n":
                self.at += 1
                self.skip_blanks()
            if self.at >= len(self.text) or self.text[self.at] == ";":
                raise UnreadableCommand("unfinished [[")
            word = self.read_word()
            if not word.quoted and word.text == "]]":
                break
        self.conditional = False

    def skip_blanks(self):
        text = self.text
        while self.at < len(text):
            if text[self.at] in " \t":
                self.at += 1
            elif text[self.at] == "\\" and self.char(1) == "\n":
                self.at += 2
            else:
                return

    def skip_here_documents(self):
        text = self.text
        for delimiter, strip_tabs in self.here_documents:
            while self.at < len(text):
                end = text.find("\n", self.at)
                if end < 0:
                    end = len(text)
                line = text[self.at:end]
                self.at = min(end + 1, len(text))
                if strip_tabs:
                    line = line.lstrip("\t")
                if line == delimiter:
                    break
        self.here_documents = []

    def read_word(self):
        word = Word()
        # A word inside this one (a substitution's) has a state of its own.
        outer = self.home, self.home_equals, self.name_so_far, self.brace_open
        self.home = HOME_NONE
        self.home_equals = HOME_NONE
        self.name_so_far = True
        self.brace_open = False
        text = self.text
        while self.at < len(text):
            c = text[self.at]
            if c in " \t\n":
                break
            if c in "<>" and self.char(1) == "(":
                self.at += 2
                self.expansion(word)
                self.nested.substitution()
                continue
            if (c == ";") if self.conditional else (c in OPERATOR_CHARACTERS):
                break
            if c == "\\":
                if self.char(1) == "\n":
                    self.at += 2
                elif self.at + 1 == len(text):
                    self.quoted_part(word, "\\")  # a final backslash stands for itself
                    self.at += 1
                else:
                    self.quoted_part(word, text[self.at + 1])
                    self.at += 2
            elif c == "'":
                self.read_single_quoted(word)
            elif c == '"':
                self.read_double_quoted(word)
            elif c == "$":
                self.read_dollar(word, False)
            elif c == "`":
                self.read_backquoted(word, False)
            else:
                self.append_unquoted(word, c)
                self.at += 1
        word.text = "".join(word.parts)
        word.parts = None
        if self.home in (HOME_OPEN, HOME_CLOSED):
            prefix = word.text[1:].split("/", 1)[0]
            if names_shell_folder(prefix):
                word.plain = False
            else:
                word.home_prefix = True
        if self.home_equals in (HOME_OPEN, HOME_CLOSED):
            prefix = word.text[word.text.find("=") + 1:][1:].split("/", 1)[0]
            if names_shell_folder(prefix):
                word.plain = False
            else:
                word.home_after_equals = True
        self.home, self.home_equals, self.name_so_far, self.brace_open = outer
        return word

    def append_unquoted(self, word, c):
        if c == "~" and word.size == 0 and not word.quoted and word.plain:
            self.home = HOME_OPEN
        elif c == "/" and self.home == HOME_OPEN:
            self.home = HOME_CLOSED
        if c == "~" and word.assignment and self.home_equals == HOME_NONE and word.size == word.assignment_end:
            self.home_equals = HOME_OPEN
        elif c == "/" and self.home_equals == HOME_OPEN:
            self.home_equals = HOME_CLOSED
        if self.name_so_far:
            if c == "=" and word.size > 0 and word.parts[0] not in DIGITS:
                word.assignment = True
                word.assignment_end = word.size + 1
                self.name_so_far = False
            elif c not in NAME_CHARACTERS and not (c == "+" and self.char(1) == "=" and word.size > 0):
                self.name_so_far = False
        if c in "*?[":
            word.plain = False
        elif c == "{":
            self.brace_open = True
        elif c == "}" and self.brace_open:
            word.plain = False
        word.parts.append(c)
        word.size += 1

    def quoted_part(self, word, text):
        """Quoting keeps a word plain, but ends a tilde prefix and an assignment's name."""
        word.quoted = True
        if text:
            word.parts.append(text)
            word.size += len(text)
        self.end_prefixes()

    def expansion(self, word):
        word.plain = False
        self.end_prefixes()

    def end_prefixes(self):
        if self.home == HOME_OPEN:
            self.home = HOME_CANCELLED
        if self.home_equals == HOME_OPEN:
            self.home_equals = HOME_CANCELLED
        self.name_so_far = False

    def read_single_quoted(self, word):
        end = self.text.find("'", self.at + 1)
        if end < 0:
            raise UnreadableCommand("unterminated '")
        self.quoted_part(word, self.text[self.at + 1:end])
        self.at = end + 1

    def read_double_quoted(self, word):
        enter_level(self.scan)
        text = self.text
        self.at += 1
        self.quoted_part(word, "")
        while True:
            if self.at >= len(text):
                raise UnreadableCommand('unterminated "')
            c = text[self.at]
            if c == '"':
                self.at += 1
                self.scan.nesting -= 1
                return
            if c == "\\" and self.at + 1 < len(text):
                escaped = text[self.at + 1]
                if escaped == "\n":
                    self.at += 2
                    continue
                if escaped in '$`"\\':
                    self.quoted_part(word, escaped)
                    self.at += 2
                    continue
            if c == "$":
                self.read_dollar(word, True)
            elif c == "`":
                self.read_backquoted(word, True)
            else:
                self.quoted_part(word, c)
                self.at += 1

    def read_dollar(self, word, in_double_quotes):
        n = self.char(1)
        if n == "(" and self.char(2) == "(":
            self.at += 3
            self.expansion(word)
            self.skip_parenthesised(2)
        elif n == "(":
            self.at += 2
            self.expansion(word)
            self.nested.substitution()
        elif n == "{":
            self.at += 2
            self.expansion(word)
            self.skip_braced()
        elif n == "'" and not in_double_quotes:
            # $'...': C escapes, which this reader does not decode.
            self.expansion(word)
            self.at += 2
            while True:
                if self.at >= len(self.text):
                    raise UnreadableCommand("unterminated $'")
                if self.text[self.at] == "\\":
                    self.at += 1
                elif self.text[self.at] == "'":
                    break
                self.at += 1
            self.at += 1
        elif n == '"' and not in_double_quotes:
            self.at += 1  # $"...": a text to translate
            self.expansion(word)
            self.read_double_quoted(word)
        elif n != "" and (n in NAME_CHARACTERS and n not in DIGITS):
            self.expansion(word)
            self.at += 2
            while self.at < len(self.text) and self.text[self.at] in NAME_CHARACTERS:
                self.at += 1
        elif n != "" and (n in DIGITS or n in "@*#?$!-"):
            self.expansion(word)
            self.at += 2
        elif in_double_quotes:
            self.quoted_part(word, "$")  # a "$" that expands nothing
            self.at += 1
        else:
            self.append_unquoted(word, "$")
            self.at += 1

    def read_backquoted(self, word, in_double_quotes):
        text = self.text
        script = []
        self.at += 1
        while True:
            if self.at >= len(text):
                raise UnreadableCommand("unterminated `")
            c = text[self.at]
            if c == "`":
                break
            if c == "\\" and self.at + 1 < len(text):
                escaped = text[self.at + 1]
                if escaped in "$`\\" or (in_double_quotes and escaped == '"'):
                    script.append(escaped)
                    self.at += 2
                    continue
            script.append(c)
            self.at += 1
        self.at += 1
        self.expansion(word)
        self.nested.backquoted("".join(script))

    def skip_braced(self):
        """After "${": up to the matching "}". Commands substituted inside are read as well."""
        text = self.text
        inner = Word()
        depth = 1
        while depth > 0:
            if self.at >= len(text):
                raise UnreadableCommand("unterminated ${")
            c = text[self.at]
            if c == "\\":
                self.at += 2
            elif c == "'":
                end = text.find("'", self.at + 1)
                if end < 0:
                    raise UnreadableCommand("unterminated '")
                self.at = end + 1
            elif c == '"':
                self.read_double_quoted(inner)
            elif c == "$" and self.char(1) == "(":
                self.read_dollar(inner, False)
            elif c == "`":
                self.read_backquoted(inner, False)
            else:
                depth += 1 if c == "{" else -1 if c == "}" else 0
                self.at += 1

    def skip_parenthesised(self, depth):
        """Inside `depth` parentheses: up to where they all close, the last two together."""
        text = self.text
        while True:
            if self.at >= len(text):
                raise UnreadableCommand("unterminated ((")
            c = text[self.at]
            if c == "(":
                depth += 1
            elif c == ")":
                depth -= 1
                if depth == 0:
                    if text[self.at - 1] != ")":
                        raise UnreadableCommand("(( without ))")
                    self.at += 1
                    return
            self.at += 1


class Scan:
    """What one shell command comes to, shared with the parsers of the scripts inside it."""

    def __init__(self, release):
        self.written = set()  # absolute paths, as joined, not yet normalised
        self.release = release  # for the release after the command (see write_destinations)
        self.nesting = 0


def names_descriptor(text):
    """">&WORD" duplicates a descriptor when WORD is one ("2", "-", "3-"); else it sends both
    outputs to the file WORD."""
    digits = len(text) - len(text.lstrip(DIGITS))
    return text == "-" or (digits > 0 and (digits == len(text) or (digits + 1 == len(text) and text[-1] == "-")))


class ShellParser:
    """Reads a bash script for the files it plainly writes: the targets of its redirections and
    what the programs of find_writes write, across lists, pipelines, subshells, substitutions and
    here-documents, with the folder that each command runs in (cd). It runs nothing. `folder`:
    where the script starts, absolute; None when unknown."""

    def __init__(self, script, folder, scan):
        self.scan = scan
        self.folder = folder
        self.lexer = ShellLexer(script, self, scan)
        self.peeked = None
        self.after_or = False  # the command being read runs only when the one before failed

    def parse(self):
        self.parse_list(False)

    def program(self, words):
        find_writes(words, self)

    def peek(self):
        if self.peeked is None:
            token = self.lexer.next()  # reads the commands inside the word as well
            self.peeked = token
        return self.peeked

    def take(self):
        token = self.peek()
        self.peeked = None
        return token

    def peek_operator(self, op):
        token = self.peek()
        return token.kind == "op" and token.op == op

    def skip_newlines(self):
        while self.peek().kind == "newline":
            self.take()

    def parse_list(self, in_parentheses):
        while True:
            self.skip_newlines()
            if self.peek().kind == "end":
                if in_parentheses:
                    raise UnreadableCommand("missing )")
                return
            if self.peek_operator(")"):
                if not in_parentheses:
                    raise UnreadableCommand("unexpected )")
                self.take()
                return
            folder = self.folder
            self.parse_and_or()
            following = self.peek()
            if following.kind == "op" and following.op in (";", "&"):
                if following.op == "&":
                    self.folder = folder  # run in the background, so its cd changes nothing here
                self.take()
            elif following.kind not in ("newline", "end") and not self.peek_operator(")"):
                raise UnreadableCommand("unexpected " + following.op)

    def parse_and_or(self):
        self.parse_pipeline(False)
        while self.peek_operator("&&") or self.peek_operator("||"):
            after_or = self.take().op == "||"
            self.skip_newlines()
            self.parse_pipeline(after_or)

    def parse_pipeline(self, after_or):
        # Each command of a pipeline runs in a subshell of its own.
        folder = self.folder
        self.parse_command(after_or)
        piped = False
        while self.peek_operator("|") or self.peek_operator("|&"):
            self.take()
            self.skip_newlines()
            self.folder = folder
            self.parse_command(False)
            piped = True
        if piped:
            self.folder = folder

    def parse_command(self, after_or):
        passed_over = False
        while True:
            token = self.peek()
            if token.kind != "word" or token.fd_number or token.word.quoted or not token.word.plain:
                break
            if token.word.text in UNREAD:
                raise UnreadableCommand(token.word.text)
            if token.word.text not in PASSED_OVER:
                break
            self.take()
            passed_over = True
        if self.peek_operator("("):
            self.take()
            enter_level(self.scan)
            folder = self.folder
            self.parse_list(True)
            self.folder = folder
            self.scan.nesting -= 1
            self.parse_redirections()
            return
        if self.peek_operator("(("):
            self.take()
            self.lexer.skip_arithmetic()
            self.parse_redirections()
            return

        words = []
        redirected = False
        conditional = False
        while True:
            token = self.peek()
            if token.kind == "word":
                self.take()
                if token.fd_number:
                    self.redirection(self.take(), True)
                    redirected = True
                    continue
                if conditional:
                    raise UnreadableCommand("a word after ]]")
                words.append(token.word)
                first = words[0]
                if len(words) == 1 and not first.quoted and first.text == "[[":
                    self.lexer.skip_conditional()
                    words = []
                    conditional = True
                elif (len(words) == 1 and not first.quoted and first.plain and first.text in ("for", "select")
                      and self.peek_operator("((")):
                    self.take()
                    self.lexer.skip_arithmetic()
                continue
            if token.kind == "op" and token.op in REDIRECTIONS:
                self.redirection(self.take(), False)
                redirected = True
                continue
            break
        if not words:
            if not redirected and not passed_over and not conditional:
                raise UnreadableCommand("empty command")
            return
        start = 0
        while start < len(words) and words[start].assignment:
            start += 1
        self.after_or = after_or
        find_writes(words[start:], self)
        self.after_or = False

    def parse_redirections(self):
        """After a compound command: "( ... ) > file", "done < input"."""
        while True:
            token = self.peek()
            if token.kind == "word" and token.fd_number:
                self.take()
                self.redirection(self.take(), True)
            elif token.kind == "op" and token.op in REDIRECTIONS:
                self.redirection(self.take(), False)
            else:
                return

    def redirection(self, op, with_descriptor):
        if op.kind != "op" or op.op not in REDIRECTIONS:
            raise UnreadableCommand("a descriptor without a redirection")
        target = self.take()
        if target.kind != "word":
            raise UnreadableCommand("a redirection without its target")
        if op.op in WRITING or (op.op == ">&" and not with_descriptor and not names_descriptor(target.word.text)):
            self.written(target.word)
        elif op.op in ("<<", "<<-"):
            self.lexer.here_document(target.word.text, op.op == "<<-")

    # What the lexer hands over: commands inside a word.
    def substitution(self):
        enter_level(self.scan)
        folder, after_or = self.folder, self.after_or
        self.parse_list(True)
        self.folder, self.after_or = folder, after_or
        self.scan.nesting -= 1

    def backquoted(self, script):
        self.nested_script(script)

    # What find_writes hands over.
    def script(self, word):
        if word.plain:
            self.nested_script(word.text)

    def nested_script(self, script):
        enter_level(self.scan)
        ShellParser(script, self.folder, self.scan).parse()
        self.scan.nesting -= 1

    def written(self, word):
        path = self.path_of(word)
        if path is not None:
            self.scan.written.add(path)

    def is_folder(self, word):
        path = self.path_of(word)
        return path is not None and os.path.isdir(path)

    def change_folder(self, word):
        if self.after_or or word is None:
            self.folder = None
        elif not (word.plain and word.text == ""):  # cd "" stays
            self.folder = self.path_of(word)

    def releasing(self):
        return self.scan.release

    def path_of(self, word):
        if not word.plain:
            return None
        text = os.path.expanduser(word.text) if word.home_prefix else word.text
        if text == "":
            return None
        if text.startswith("/"):
            return text
        if self.folder is None:
            return None
        return os.path.join(self.folder, text)


# How a program reads its options, as GNU getopt does: (flags, valued, attached-valued short
# options, {long name: (key, takes)}, permute). A long option without a short form has a key of
# its own. Takes: 0 nothing, 1 a value (same word after "=", else the next), 2 a value only after
# "=" or in the same word ("-i.bak").
PARENTS, OTHER = "\x01", "\x02"


def long_options(*entries):
    return {name: (key, takes) for name, key, takes in entries}


COPY = ("abdfHilLnPpRrsTuvxZ", "St", "", long_options(
    ("archive", "a", 0), ("attributes-only", OTHER, 0), ("backup", "b", 2), ("copy-contents", OTHER, 0),
    ("debug", OTHER, 0), ("force", "f", 0), ("interactive", "i", 0), ("link", "l", 0),
    ("dereference", "L", 0), ("no-clobber", "n", 0), ("no-dereference", "P", 0), ("preserve", OTHER, 2),
    ("no-preserve", OTHER, 1), ("parents", PARENTS, 0), ("recursive", "R", 0), ("reflink", OTHER, 2),
    ("remove-destination", OTHER, 0), ("sparse", OTHER, 1), ("strip-trailing-slashes", OTHER, 0),
    ("suffix", "S", 1), ("symbolic-link", "s", 0), ("target-directory", "t", 1),
    ("no-target-directory", "T", 0), ("update", OTHER, 2), ("verbose", "v", 0), ("one-file-system", "x", 0),
    ("keep-directory-symlink", OTHER, 0), ("context", "Z", 2)), True)
MOVE = ("bfinTuvZ", "St", "", long_options(
    ("backup", "b", 2), ("debug", OTHER, 0), ("exchange", OTHER, 0), ("force", "f", 0),
    ("interactive", "i", 0), ("no-clobber", "n", 0), ("no-copy", OTHER, 0),
    ("strip-trailing-slashes", OTHER, 0), ("suffix", "S", 1), ("target-directory", "t", 1),
    ("no-target-directory", "T", 0), ("update", OTHER, 2), ("verbose", "v", 0), ("context", "Z", 0)), True)
INSTALL = ("bcCdDpsTvZ", "gmoSt", "", long_options(
    ("backup", "b", 2), ("compare", "C", 0), ("debug", OTHER, 0), ("directory", "d", 0), ("group", "g", 1),
    ("mode", "m", 1), ("owner", "o", 1), ("preserve-timestamps", "p", 0), ("strip", "s", 0),
    ("strip-program", OTHER, 1), ("suffix", "S", 1), ("target-directory", "t", 1),
    ("no-target-directory", "T", 0), ("verbose", "v", 0), ("preserve-context", OTHER, 0),
    ("context", "Z", 2)), True)
REMOVE = ("dfiIrRv", "", "", long_options(
    ("force", "f", 0), ("interactive", "i", 2), ("one-file-system", OTHER, 0), ("no-preserve-root", OTHER, 0),
    ("preserve-root", OTHER, 2), ("recursive", "r", 0), ("dir", "d", 0), ("verbose", "v", 0)), True)
TOUCH = ("acfhm", "drt", "", long_options(
    ("no-create", "c", 0), ("date", "d", 1), ("no-dereference", "h", 0), ("reference", "r", 1),
    ("time", OTHER, 1)), True)
TRUNCATE = ("co", "rs", "", long_options(
    ("no-create", "c", 0), ("io-blocks", "o", 0), ("reference", "r", 1), ("size", "s", 1)), True)
TEE = ("aip", "", "", long_options(
    ("append", "a", 0), ("ignore-interrupts", "i", 0), ("output-error", OTHER, 2)), True)
SED = ("nrsuzE", "efl", "i", long_options(
    ("quiet", "n", 0), ("silent", "n", 0), ("debug", OTHER, 0), ("expression", "e", 1), ("file", "f", 1),
    ("follow-symlinks", OTHER, 0), ("in-place", "i", 2), ("line-length", "l", 1), ("posix", OTHER, 0),
    ("regexp-extended", "E", 0), ("separate", "s", 0), ("sandbox", OTHER, 0), ("unbuffered", "u", 0),
    ("null-data", "z", 0), ("zero-terminated", "z", 0)), True)
# Programs that run the program named after their own options.
SUDO = ("AbEHiknPSs", "CgprtTUu", "", long_options(
    ("askpass", "A", 0), ("background", "b", 0), ("preserve-env", "E", 2), ("set-home", "H", 0),
    ("login", "i", 0), ("non-interactive", "n", 0), ("stdin", "S", 0), ("shell", "s", 0),
    ("close-from", "C", 1), ("group", "g", 1), ("prompt", "p", 1), ("role", "r", 1), ("type", "t", 1),
    ("other-user", "U", 1), ("user", "u", 1), ("command-timeout", "T", 1)), False)
ENV = ("i", "u", "", long_options(("ignore-environment", "i", 0), ("unset", "u", 1)), False)
COMMAND = ("p", "", "", {}, False)
EXEC = ("cl", "a", "", {}, False)
TIME = ("p", "", "", {}, False)
NOHUP = ("", "", "", {}, False)
NICE = ("", "n", "", long_options(("adjustment", "n", 1)), False)
TIMEOUT = ("fpv", "ks", "", long_options(
    ("foreground", "f", 0), ("kill-after", "k", 1), ("preserve-status", "p", 0), ("signal", "s", 1),
    ("verbose", "v", 0)), False)
SHELL = ("abcefhklmnprstuvxBCDEHilPT", "oO", "", long_options(
    ("login", "l", 0), ("noprofile", OTHER, 0), ("norc", OTHER, 0), ("posix", OTHER, 0),
    ("restricted", "r", 0), ("verbose", "v", 0), ("noediting", OTHER, 0), ("rcfile", OTHER, 1),
    ("init-file", OTHER, 1)), False)
SHELLS = ("bash", "sh", "dash", "zsh", "ksh")


class ReadOptions:
    def __init__(self, count):
        self.options = []  # (key, value word)
        # Under rules that do not permute, only the first: the words from it on are the caller's.
        self.operands = []
        self.first_operand = count  # its index in the words read; their count when there is none

    def last(self, key):
        for option, value in reversed(self.options):
            if option == key:
                return value
        return None

    def has(self, key):
        return self.last(key) is not None


def rest_of(word, at):
    return Word(word.text[at:], word.plain, word.quoted)


def read_options(arguments, rules, start=0):
    """The options and operands of `arguments` from `start` on (the words after the program's
    name); None when an option is unknown, lacks its value or may be something else once the shell
    expands it. Indexes count from the start of `arguments`."""
    flags, valued, attached, longs, permute = rules
    read = ReadOptions(len(arguments))
    ended = False
    i = start
    while i < len(arguments):
        word = arguments[i]
        text = word.text
        # A word the shell expands counts as an operand that names no known file; one that begins
        # as an option is an option this reader cannot read.
        if not ended and not word.plain and text.startswith("-"):
            return None
        if ended or len(text) < 2 or text[0] != "-":
            if not read.operands:
                read.first_operand = i
            read.operands.append(word)
            if not permute:
                break
            i += 1
            continue
        if text == "--":
            ended = True
            i += 1
            continue
        if text.startswith("--"):
            equals = text.find("=")
            name = text[2:] if equals < 0 else text[2:equals]
            if name not in longs:
                return None
            key, takes = longs[name]
            value = Word()
            if equals >= 0:
                if takes == 0:
                    return None
                value = rest_of(word, equals + 1)
            elif takes == 1:
                i += 1
                if i == len(arguments):
                    return None
                value = arguments[i]
            read.options.append((key, value))
            i += 1
            continue
        at = 1
        while at < len(text):
            key = text[at]
            if key in flags:
                read.options.append((key, Word()))
                at += 1
                continue
            if key in attached:
                read.options.append((key, rest_of(word, at + 1)))
                break
            if key not in valued:
                return None
            if at + 1 < len(text):
                read.options.append((key, rest_of(word, at + 1)))
            else:
                i += 1
                if i == len(arguments):
                    return None
                read.options.append((key, arguments[i]))
            break
        i += 1
    return read


def base_name(path):
    while len(path) > 1 and path.endswith("/"):
        path = path[:-1]
    return path[path.rfind("/") + 1:]


def written_into(sink, folder, source, parents):
    """`source` copied or moved into the folder `folder`."""
    if not folder.plain or not source.plain:
        return
    name = source.text
    if parents:
        name = name.lstrip("/")
    else:
        name = base_name(name)
        if name in ("/", ".", ".."):
            name = ""
    if name == "":
        sink.written(folder)
    else:
        sink.written(folder.with_text(os.path.join(folder.text, name)))


def write_destinations(read, sink, moving):
    """cp, mv and install: the destination file, or each source's file in the destination
    folder."""
    parents = read.has(PARENTS)
    sources = read.operands
    folder = read.last("t")
    if folder is not None:
        for source in sources:
            written_into(sink, folder, source, parents)
    elif len(sources) >= 2:
        destination = sources[-1]
        sources = sources[:-1]
        if read.has("T"):
            if len(sources) == 1:
                sink.written(destination)
        elif len(sources) > 1 or destination.text.endswith("/") or parents:
            for source in sources:
                written_into(sink, destination, source, parents)
        elif sink.releasing():
            # The command may have made the folder: give back either.
            sink.written(destination)
            written_into(sink, destination, sources[0], False)
        elif sink.is_folder(destination):
            written_into(sink, destination, sources[0], False)
        else:
            sink.written(destination)
    else:
        return
    if moving:
        for source in sources:
            sink.written(source)


def written_in_place(sink, file, suffix):
    """The file that "-i" changes, and the backup that "-i SUFFIX" makes: SUFFIX appended, or
    each "*" in it replaced by the file's name as written (sed and perl alike)."""
    sink.written(file)
    if suffix.text == "" or not file.plain or not suffix.plain:
        return
    if "*" not in suffix.text:
        sink.written(file.with_text(file.text + suffix.text))
        return
    backup = file.with_text(suffix.text.replace("*", file.text))
    backup.home_prefix = False
    sink.written(backup)


def write_sed(read, sink):
    in_place = read.last("i")
    if in_place is None:
        return
    files = read.operands
    if not read.has("e") and not read.has("f"):
        if not files:
            return
        files = files[1:]  # the script
    for file in files:
        written_in_place(sink, file, in_place)


def write_perl(arguments, sink):
    """perl's switches are its own: "-pi.bak", "-i -pe CODE", "-lne", "-0777"; the first word
    that is no switch ends them."""
    in_place = None
    code = False
    i = 0
    while i < len(arguments):
        word = arguments[i]
        text = word.text
        if not word.plain and text.startswith("-"):
            return
        if text == "--":
            i += 1
            break
        if len(text) < 2 or text[0] != "-":
            break
        at = 1
        while at < len(text):
            c = text[at]
            if c == "i":
                in_place = word.with_text(text[at + 1:])
                break
            if c in "eEMmI":
                code = code or c in "eE"
                if at + 1 == len(text):
                    i += 1
                    if i == len(arguments):
                        return
                break
            if c in "l0":
                # Its value: octal digits, or "x" and hexadecimal ones after -0.
                digits = "01234567"
                if c == "0" and at + 1 < len(text) and text[at + 1] in "xX":
                    digits = "0123456789abcdefABCDEF"
                    at += 1
                while at + 1 < len(text) and text[at + 1] in digits:
                    at += 1
                at += 1
                continue
            if c in "CxdDF":
                break  # the rest of the word is its value
            if c not in "acfgnpsStTuUvVwWX":
                return
            at += 1
        i += 1
    if in_place is None:
        return
    files = arguments[i:]
    if not code:
        if not files:
            return
        files = files[1:]  # the program file
    for file in files:
        written_in_place(sink, file, in_place)


def change_folder(arguments, sink, pushing):
    """cd DIR and pushd DIR; any other form leaves the folder unknown."""
    i = 0
    while not pushing and i < len(arguments) and arguments[i].plain:
        text = arguments[i].text
        if text == "--":
            i += 1
            break
        if len(text) < 2 or text[0] != "-" or text[1:].strip("LPe@") != "":
            break
        i += 1
    operands = arguments[i:]
    if not operands and not pushing:
        home = Word("~")
        home.home_prefix = True
        sink.change_folder(home)
        return
    other = len(operands) != 1 or (operands[0].plain and operands[0].text[:1] in ("+-" if pushing else "-")
                                   and operands[0].text != "")
    sink.change_folder(None if other else operands[0])


def find_writes(words, sink):
    """What one program of a shell command plainly writes, read from its words (its name first,
    the variables set for it already left out); its redirections are the parser's."""
    at = 0  # where the program's name is: the programs that run another come first
    while at < len(words) and words[at].plain:
        name = base_name(words[at].text)

        def runs(rules, skipped=0):
            """A program run by another: where it stands after that one's own options."""
            read = read_options(words, rules, at + 1)
            if read is None or read.first_operand + skipped >= len(words):
                return None
            return read.first_operand + skipped

        if name in ("sudo", "env"):
            at = runs(SUDO if name == "sudo" else ENV)
            if at is None:
                return
            while at < len(words) and "=" in words[at].text and words[at].text[0] != "=":
                at += 1  # NAME=value
            continue
        if name == "command":
            at = runs(COMMAND)
            if at is None:
                return
            continue
        if name in ("builtin", "nohup"):
            at = runs(NOHUP)
            if at is None:
                return
            continue
        following = words[at + 1] if at + 1 < len(words) else None
        if (name == "nice" and following is not None and following.plain and following.text.startswith("-")
                and following.text.strip("-0123456789") == ""):
            at += 2  # nice -N
            continue
        if name in ("exec", "time", "nice", "timeout"):
            rules = {"exec": EXEC, "time": TIME, "nice": NICE, "timeout": TIMEOUT}[name]
            at = runs(rules, 1 if name == "timeout" else 0)
            if at is None:
                return
            continue

        arguments = words[at + 1:]
        if name in ("tee", "rm", "touch", "truncate"):
            read = read_options(arguments, {"tee": TEE, "rm": REMOVE, "touch": TOUCH, "truncate": TRUNCATE}[name])
            if read is not None:
                for operand in read.operands:
                    sink.written(operand)
        elif name == "sed":
            read = read_options(arguments, SED)
            if read is not None:
                write_sed(read, sink)
        elif name == "perl":
            write_perl(arguments, sink)
        elif name in ("cp", "mv"):
            read = read_options(arguments, COPY if name == "cp" else MOVE)
            if read is not None:
                write_destinations(read, sink, name == "mv")
        elif name == "install":
            read = read_options(arguments, INSTALL)
            if read is not None and not read.has("d"):
                write_destinations(read, sink, False)
        elif name == "dd":
            output = None
            for word in arguments:
                if word.text.startswith("of="):
                    output = word
            if output is not None:
                file = output.with_text(output.text[3:])
                file.home_prefix = output.home_after_equals
                sink.written(file)
        elif name in ("cd", "pushd"):
            change_folder(arguments, sink, name == "pushd")
        elif name == "popd":
            sink.change_folder(None)
        elif name in SHELLS:
            read = read_options(arguments, SHELL)
            if read is not None and read.has("c") and read.operands:
                sink.script(read.operands[0])
        return


def first_present(mapping, keys):
    for key in keys:
        if key in mapping:
            return mapping[key]
    return None


def unusable(text):
    """Text that a shell could not be handed, or this reader could not follow."""
    if "\0" in text:
        return True
    try:
        text.encode("utf-8")
    except UnicodeEncodeError:
        return True
    return False


def too_long(text):
    return len(text.encode("utf-8", "surrogatepass")) > MAX_TEXT


def start_folder(data, tool_input):
    """Where the command starts: the tool's folder argument, taken from "cwd"; None when
    unusable."""
    cwd = data.get("cwd")
    if isinstance(cwd, str) and cwd.strip():
        if too_long(cwd):
            return None
        folder = cwd
    else:
        folder = os.getcwd()
    folder = os.path.expanduser(folder.strip())
    own = first_present(tool_input, FOLDER_KEYS)
    if isinstance(own, str) and own.strip():
        if too_long(own):
            return None
        folder = os.path.join(folder, os.path.expanduser(own.strip()))
    return None if unusable(folder) else folder


def written_paths(data, release):
    tool_input = data.get("tool_input", data.get("toolInput"))
    if not isinstance(tool_input, dict):
        return []
    command = first_present(tool_input, COMMAND_KEYS)
    folder = start_folder(data, tool_input)
    if command is None or folder is None:
        return []
    scan = Scan(release)
    try:
        if isinstance(command, str):
            if too_long(command) or unusable(command):
                return []
            ShellParser(command, folder, scan).parse()
        elif isinstance(command, list) and command:
            if (not all(isinstance(item, str) for item in command)
                    or sum(len(item.encode("utf-8", "surrogatepass")) + 32 for item in command) > MAX_TEXT
                    or any(unusable(item) for item in command)):
                return []
            # One program and its arguments, each word as it is: no shell reads them.
            ShellParser("", folder, scan).program([Word(item, True, True) for item in command])
    except UnreadableCommand:
        return []
    return scan.written


def is_system_path(path):
    return any(path == root or path.startswith(root + "/") for root in ("/dev", "/proc"))


def shell_written_files(data, release):
    """The files a shell tool's command plainly writes, absolute, in the order of their resolved
    paths, never one under /dev or /proc; none when the command cannot be read: a shell hook
    never holds up a command for what it does not understand. `release`: for the "post" run,
    which gives back what either reading of a destination would have locked."""
    size = 0
    keyed = []
    for path in sorted(written_paths(data, release)):
        size += len(path.encode("utf-8", "surrogatepass")) + 32
        if size > MAX_PATH_BYTES:
            return []  # more than the hook keeps: not followed
        # One order for every agent, by the resolved path the server locks, as for an edit.
        resolved = os.path.realpath(path)
        if not is_system_path(resolved):
            keyed.append((resolved, path))
    return [path for resolved, path in sorted(keyed)]
'''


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
    data = unreadable = None
    if raw is not None:
        try:
            data = parse_json(raw)
            if not isinstance(data, dict):
                raise ValueError("not a JSON object")
        except (ValueError, RecursionError) as error:
            data, unreadable = None, error
    # A review that Codex records runs no tool, and no "post" follows to give a lock back.
    if data is not None and data.get("review_only") is True:
        return 0
    # A shell command that plainly writes nothing goes ahead at once, whatever the server's state.
    shell_files = None
    if data is not None and is_shell_tool(data):
        shell_files = shell_written_files(data, mode == "post")
        if not shell_files:
            return 0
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
    if isinstance(unreadable, RecursionError):
        raise unreadable
    if unreadable is not None:
        if mode == "post":
            return 0
        say("cannot read the hook input (" + str(unreadable) + "); edit blocked")
        return 2
    state.agent, state.session = identity(agent_name(args), data)
    try:
        files = shell_files if shell_files is not None else edited_files(data)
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
        if shell_files is not None:
            params.append(("writer", "shell"))  # judged by the rate rule only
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
