#!/usr/bin/env python3
"""TaviTrelvo MCP server: file locks for agents that speak MCP instead of running hooks.

The agent starts this script with TAVITRELVO_AGENT set to its agent id and talks newline-delimited
JSON-RPC 2.0 over standard input and output. Two tools call the TaviTrelvo lock server on
127.0.0.1, whose port is read from the data directory's "port" file on every call (this script
lives in the data directory's "bin" folder): "acquire_file_lock" and "release_file_lock".
Standard output carries protocol messages only; logs go to standard error. Locks still held are
released when standard input ends, on SIGTERM, SIGHUP or SIGINT (some agents end their servers
with a signal and never close the input, then kill them 2 s later), and when the agent process
that started this one is gone. Standard library only.
"""

import json
import os
import signal
import socket
import stat
import sys
import threading
import time
import uuid

SERVER_NAME = "tavi-trelvo"
SERVER_VERSION = "1.1.1"
# Newest first; a client asking for another version gets the newest.
PROTOCOL_VERSIONS = ("2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05")
DEFAULT_WAIT = 45.0  # seconds; MCP clients usually give up on a tool call after 60
MAX_WAIT = 50.0
ANSWER_GRACE = 8.0   # the server hashes and snapshots a granted file before it answers
RELEASE_TIMEOUT = 5.0
SHUTDOWN_BUDGET = 1.5  # to give everything back after a signal, before the agent's SIGKILL
PARENT_CHECK = 0.5     # seconds between looks at whether the agent is still there
UNRESERVED = frozenset(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~")

DATA_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROCESS_ID = uuid.uuid4().hex
# Two sessions of one agent must never share an agent id: the server would grant one of them the
# locks the other holds.
AGENT = (os.environ.get("TAVITRELVO_AGENT") or "unknown-agent") + ":" + PROCESS_ID[:8]

TOOLS = [
    {
        "name": "acquire_file_lock",
        "description": (
            "Lock a file before editing it so other AI agents on this machine do not overwrite "
            "your changes. Waits in line while another agent holds the file. Edit the file only "
            "when the result begins with GRANTED; release it with release_file_lock when done."
        ),
        "inputSchema": {
            "type": "object",
            "properties": {
                "path": {"type": "string", "description": "Absolute path of the file to edit."},
                "timeout": {
                    "type": "number",
                    "description": "Seconds to wait for another agent's lock (0 to %d, default %d)."
                    % (MAX_WAIT, DEFAULT_WAIT),
                },
            },
            "required": ["path"],
        },
    },
    {
        "name": "release_file_lock",
        "description": "Release a file lock taken with acquire_file_lock once the edit is done.",
        "inputSchema": {
            "type": "object",
            "properties": {
                "path": {"type": "string", "description": "Absolute path of the locked file."},
            },
            "required": ["path"],
        },
    },
]


class Unavailable(Exception):
    """The application is not running: no usable port file, or nothing listens on the port."""


class Shutdown(BaseException):
    """A signal asked the server to end."""


def printable(value):
    """A client's text fit to quote back: lone surrogates become visible escapes."""
    return str(value).encode("utf-8", "backslashreplace").decode("utf-8")


def log(text):
    try:
        sys.stderr.write("[tavi-trelvo-mcp] " + text + "\n")
        sys.stderr.flush()
    except (OSError, ValueError):
        pass  # nobody reads our log any more (the agent is gone); carry on regardless


def read_port():
    # Without blocking, and only a regular file: a named pipe there must not hang a call.
    try:
        fd = os.open(os.path.join(DATA_DIR, "port"), os.O_RDONLY | os.O_NONBLOCK)
    except OSError:
        raise Unavailable("no port file in " + DATA_DIR)
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            raise Unavailable("the port file in " + DATA_DIR + " is not a regular file")
        text = os.read(fd, 64).strip()
    except OSError:
        raise Unavailable("unreadable port file in " + DATA_DIR)
    finally:
        os.close(fd)
    if not text.isdigit() or not 0 < int(text) < 65536:
        raise Unavailable("unusable port file in " + DATA_DIR)
    return int(text)


def encode(value):
    return "".join(chr(b) if b in UNRESERVED else "%%%02X" % b
                   for b in value.encode("utf-8", "surrogateescape"))


class Call:
    """One tool call in flight; the client may cancel it while it waits for a lock."""

    def __init__(self):
        self.lock = threading.Lock()
        self.cancelled = False
        self.sock = None

    def attach(self, sock):
        with self.lock:
            self.sock = sock
            cancelled = self.cancelled
        if cancelled:
            self._hang_up(sock)

    def cancel(self):
        with self.lock:
            self.cancelled = True
            sock = self.sock
        if sock is not None:
            self._hang_up(sock)

    @staticmethod
    def _hang_up(sock):
        # The server sees its client go and drops the waiting request.
        try:
            sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def call(endpoint, params, timeout, pending=None):
    """One request to the lock server; returns the answer object. Raises Unavailable or OSError."""
    port = read_port()
    query = "&".join(name + "=" + encode(value) for name, value in params)
    head = ("GET " + endpoint + "?" + query + " HTTP/1.1\r\nHost: 127.0.0.1:" + str(port) +
            "\r\nConnection: close\r\n\r\n")
    # The whole exchange ends by `until`: a server sending its answer a byte at a time must not
    # keep a call, or the releases at the end, waiting for long.
    until = time.monotonic() + max(timeout, 0.05)

    def left():
        remaining = until - time.monotonic()
        if remaining <= 0:
            raise TimeoutError("no answer from the lock server in time")
        return remaining

    # A plain socket: proxy settings in the environment must never apply to loopback calls.
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as sock:
        sock.settimeout(min(3.0, left()))
        try:
            sock.connect(("127.0.0.1", port))
        except ConnectionRefusedError:
            raise Unavailable("TaviTrelvo is not listening on 127.0.0.1:" + str(port))
        if pending is not None:
            pending.attach(sock)
        sock.settimeout(left())
        sock.sendall(head.encode("ascii"))
        chunks = []
        while True:
            sock.settimeout(left())
            chunk = sock.recv(65536)
            if not chunk:
                break
            chunks.append(chunk)
    raw = b"".join(chunks)
    head_end = raw.find(b"\r\n\r\n")
    status_line = raw.split(b"\r\n", 1)[0].split()
    if head_end < 0 or len(status_line) < 2 or not status_line[1].isdigit():
        raise OSError("unreadable answer from the lock server")
    try:
        answer = json.loads(raw[head_end + 4:])
    except ValueError:
        answer = None
    if not isinstance(answer, dict):
        answer = {"status": "HTTP_" + status_line[1].decode("ascii")}
    return answer


class LockServer:
    """Remembers which files this process holds, so they can be released when it ends."""

    def __init__(self):
        # Reentrant: a signal handled on the main thread may give everything back while that
        # thread is already doing so.
        self.lock = threading.RLock()
        self.held = set()
        self.closing = False

    def acquire(self, path, wait, pending=None):
        with self.lock:
            held_before = path in self.held
        params = [("file", path), ("agent", AGENT), ("session", PROCESS_ID), ("timeout", "%.3f" % wait)]
        try:
            answer = call("/acquire", params, wait + ANSWER_GRACE, pending)
        except OSError:
            if pending is not None and pending.cancelled and not held_before:
                # Hung up on a cancel: the grant may have been on its way. Nobody would release it.
                self.release_quietly(path)
            raise
        granted = answer.get("status") == "GRANTED"
        file = answer.get("file") if isinstance(answer.get("file"), str) else path
        if granted and ((pending is not None and pending.cancelled) or self.closing):
            # Granted just as the client gave up, or as this server ends: nobody will edit or
            # release it.
            if not held_before:
                self.release_quietly(file)
            return answer
        if granted:
            with self.lock:
                self.held.add(file)
        return answer

    def release(self, path, timeout=RELEASE_TIMEOUT):
        answer = call("/release", [("file", path), ("agent", AGENT), ("session", PROCESS_ID)], timeout)
        if answer.get("status") in ("RELEASED", "NOT_LOCKED"):
            with self.lock:
                self.held.discard(path)
                if isinstance(answer.get("file"), str):
                    self.held.discard(answer["file"])
        return answer

    def release_quietly(self, path, timeout=RELEASE_TIMEOUT):
        try:
            self.release(path, timeout)
        except (Unavailable, OSError) as error:
            log("release of " + printable(path) + " failed: " + str(error))

    def release_all(self, deadline=None):
        with self.lock:
            held = sorted(self.held)
        for path in held:
            timeout = RELEASE_TIMEOUT if deadline is None else deadline - time.monotonic()
            if timeout <= 0:
                log("no time left to release " + printable(path))
                break
            self.release_quietly(path, timeout)


def describe(answer):
    """The text the model reads: always starts with the server's status word."""
    status = str(answer.get("status") or "ERROR")
    parts = [status]
    if isinstance(answer.get("file"), str):
        parts.append(answer["file"])
    text = " ".join(parts)
    if status == "GRANTED":
        details = ["waited %s ms" % answer.get("waited_ms", 0)]
        if answer.get("reentrant"):
            details.append("already held by you")
        if "expires_in" in answer:
            details.append("expires in %s s unless released" % answer["expires_in"])
        text += " (" + ", ".join(details) + ")"
    if isinstance(answer.get("message"), str):
        text += ": " + answer["message"]
    elif isinstance(answer.get("holder"), str):
        text += ": held by " + answer["holder"]
    return text


def tool_result(text, is_error):
    return {"content": [{"type": "text", "text": text}], "isError": is_error}


def run_tool(server, name, arguments, pending=None):
    if not isinstance(arguments, dict):
        arguments = {}
    path = arguments.get("path")
    if name not in ("acquire_file_lock", "release_file_lock"):
        raise LookupError("Unknown tool: " + printable(name))
    if not isinstance(path, str) or not path.strip():
        return tool_result("BAD_REQUEST: path must be an absolute file path", True)
    try:
        if name == "acquire_file_lock":
            wait = arguments.get("timeout", DEFAULT_WAIT)
            if isinstance(wait, bool) or not isinstance(wait, (int, float)) or wait != wait:
                wait = DEFAULT_WAIT
            answer = server.acquire(path, min(max(float(wait), 0.0), MAX_WAIT), pending)
            ok = answer.get("status") == "GRANTED"
        else:
            answer = server.release(path)
            ok = answer.get("status") in ("RELEASED", "NOT_LOCKED")
    except Unavailable as error:
        return tool_result("UNAVAILABLE: " + str(error) + ". Start TaviTrelvo to coordinate edits.", True)
    except OSError as error:
        return tool_result("ERROR: lock server request failed: " + str(error), True)
    return tool_result(describe(answer), not ok)


def request_key(msg_id):
    """Request ids are texts or numbers; 1 and "1" are different requests."""
    return (type(msg_id).__name__, msg_id if isinstance(msg_id, (str, int, float)) else repr(msg_id))


class Session:
    def __init__(self):
        self.out_lock = threading.Lock()
        self.server = LockServer()
        self.calls = []
        self.pending = {}  # request id -> Call, for the tool calls in flight

    def send(self, message):
        # ASCII escapes keep every line writable whatever the locale, lone surrogates included.
        line = json.dumps(message, separators=(",", ":")) + "\n"
        with self.out_lock:
            try:
                sys.stdout.buffer.write(line.encode("ascii"))
                sys.stdout.flush()
            except OSError:
                pass  # the client is gone; its input ends next and the held locks go then

    def reply(self, msg_id, result=None, error=None):
        message = {"jsonrpc": "2.0", "id": msg_id}
        if error is not None:
            message["error"] = error
        else:
            message["result"] = result
        self.send(message)

    def call_tool(self, msg_id, params, pending):
        try:
            result = run_tool(self.server, params.get("name"), params.get("arguments"), pending)
        except LookupError as error:
            result = None
            failure = {"code": -32602, "message": str(error)}
        except Exception as error:  # a tool must answer, whatever went wrong
            log("tool failed: " + repr(error))
            result = tool_result("ERROR: " + repr(error), True)
        with self.out_lock:
            if self.pending.get(request_key(msg_id)) is pending:
                del self.pending[request_key(msg_id)]
        if pending.cancelled:
            return  # a cancelled request gets no answer
        if result is None:
            self.reply(msg_id, error=failure)
        else:
            self.reply(msg_id, result)

    def handle(self, message):
        if not isinstance(message, dict) or message.get("jsonrpc") != "2.0":
            msg_id = message.get("id") if isinstance(message, dict) else None
            self.reply(msg_id, error={"code": -32600, "message": "Invalid Request"})
            return
        method = message.get("method")
        is_request = "id" in message
        msg_id = message.get("id")
        params = message.get("params") if isinstance(message.get("params"), dict) else {}
        if method is None and ("result" in message or "error" in message):
            return  # a response to us: we send no requests
        if not isinstance(method, str):
            if is_request:
                self.reply(msg_id, error={"code": -32600, "message": "Invalid Request"})
            return
        if not is_request:
            if method == "notifications/cancelled":
                with self.out_lock:
                    pending = self.pending.get(request_key(params.get("requestId")))
                if pending is not None:
                    pending.cancel()
            return  # notifications/initialized and the like need nothing
        if method == "initialize":
            asked = params.get("protocolVersion")
            version = asked if asked in PROTOCOL_VERSIONS else PROTOCOL_VERSIONS[0]
            self.reply(msg_id, {
                "protocolVersion": version,
                "capabilities": {"tools": {"listChanged": False}},
                "serverInfo": {"name": SERVER_NAME, "version": SERVER_VERSION},
            })
        elif method == "ping":
            self.reply(msg_id, {})
        elif method == "tools/list":
            self.reply(msg_id, {"tools": TOOLS})
        elif method == "tools/call":
            # A lock may wait for long; keep answering pings and other calls meanwhile.
            pending = Call()
            with self.out_lock:
                self.pending[request_key(msg_id)] = pending
            worker = threading.Thread(target=self.call_tool, args=(msg_id, params, pending), daemon=True)
            worker.start()
            self.calls = [call for call in self.calls if call.is_alive()] + [worker]
        else:
            self.reply(msg_id, error={"code": -32601, "message": "Method not found: " + printable(method)})

    def serve(self):
        for raw in sys.stdin.buffer:
            line = raw.strip()
            if not line:
                continue
            try:
                message = json.loads(line)
            except (ValueError, RecursionError):
                self.reply(None, error={"code": -32700, "message": "Parse error"})
                continue
            try:
                self.handle(message)
            except Exception as error:  # one bad message must not end the server
                log("message failed: " + repr(error))
                if isinstance(message, dict) and "id" in message:
                    self.reply(message.get("id"), error={"code": -32603, "message": "Internal error"})
        # Input is over: let quick calls finish (their locks are then known), release what is held.
        # A call still waiting for a lock ends with the process, and the server drops its request.
        deadline = time.monotonic() + 1.0
        for call in self.calls:
            call.join(max(0.0, deadline - time.monotonic()))
        self.server.release_all()

    def finish(self, budget=SHUTDOWN_BUDGET):
        """Ends at once: the calls in flight hang up (a grant already on its way is given back by
        its own call) and everything held is released, all within `budget` seconds."""
        deadline = time.monotonic() + budget
        self.server.closing = True
        with self.out_lock:
            pending = list(self.pending.values())
        for call in pending:
            call.cancel()
        self.server.release_all(deadline)
        for call in self.calls:
            call.join(max(0.0, deadline - time.monotonic()))
        self.server.release_all(deadline)


def on_signal(signum, frame):
    raise Shutdown(signal.Signals(signum).name)


def watch_parent(session, parent):
    """An agent that dies without closing our input leaves us running: notice that it is gone."""
    while os.getppid() == parent:
        time.sleep(PARENT_CHECK)
    log("the agent process " + str(parent) + " is gone; releasing the locks held")
    session.finish()
    os._exit(0)


def main():
    session = Session()
    try:
        for name in ("SIGTERM", "SIGHUP", "SIGINT"):
            signal.signal(getattr(signal, name), on_signal)
        log("agent " + AGENT + ", data directory " + DATA_DIR)
        parent = os.getppid()
        if parent > 1:
            threading.Thread(target=watch_parent, args=(session, parent), daemon=True).start()
        session.serve()
    except Shutdown as stop:
        for name in ("SIGTERM", "SIGHUP", "SIGINT"):
            signal.signal(getattr(signal, name), signal.SIG_IGN)
        log("ended by " + str(stop) + "; releasing the locks held")
        session.finish()
        os._exit(0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
