"""A fake model server on 127.0.0.1 that drives a real coding agent through a fixed list of tool
calls, speaking whichever wire protocol the agent uses:

    Gemini       POST /v1beta/models/<model>:streamGenerateContent?alt=sse (and :generateContent)
    OpenAI       POST .../responses (Codex, SSE) and POST .../chat/completions (OpenCode, Qwen Code)
    Anthropic    POST .../messages (Claude Code, SSE)

    python3 fake_model.py --scenario calls.json --port-file PORT [--log requests.jsonl]

Each line of the log is {"at": arrival (Unix time), "path", "body", "turn"}: "turn" is the number
of tool results the request carries when it offers tools (a turn of the agent's main loop), else
null, so the time an agent took over its n-th call is turn n+1's arrival less turn n's.

calls.json is {"calls": [{"name": TOOL, "args": {...}}, ...], "final": TEXT}. Each model turn of
the agent's main loop answers the next call, counted by the tool results the request carries;
once all are made, and for any request without tools (titles, summaries), it answers TEXT.
The file is read again for each request. A
call with "custom": true is sent to Codex as a free-form tool call whose input is args["input"].
"""

import argparse
import http.server
import json
import os
import sys
import threading
import time

SCENARIO = {"calls": [], "final": "done", "path": None}


def load_scenario():
    """Read afresh on each request, so one server can serve several runs."""
    if SCENARIO["path"]:
        with open(SCENARIO["path"], encoding="utf-8") as source:
            SCENARIO.update(json.load(source))
    return SCENARIO
LOG = None
LOG_LOCK = threading.Lock()


def log_request(path, body, turn=None):
    if LOG is None:
        return
    with LOG_LOCK:
        with open(LOG, "a", encoding="utf-8") as out:
            out.write(json.dumps({"at": time.time(), "path": path, "body": body, "turn": turn}) + "\n")


def next_call(results):
    calls = load_scenario()["calls"]
    return calls[results] if results < len(calls) else None


def sse(handler, events):
    handler.send_response(200)
    handler.send_header("Content-Type", "text/event-stream")
    handler.send_header("Cache-Control", "no-cache")
    handler.send_header("Connection", "close")
    handler.end_headers()
    for event in events:
        name, data = event if isinstance(event, tuple) else (None, event)
        chunk = ("event: " + name + "\n" if name else "") + "data: " + (
            data if isinstance(data, str) else json.dumps(data)) + "\n\n"
        handler.wfile.write(chunk.encode("utf-8"))
        handler.wfile.flush()
    handler.close_connection = True


def send_json(handler, value, status=200):
    data = json.dumps(value).encode("utf-8")
    handler.send_response(status)
    handler.send_header("Content-Type", "application/json")
    handler.send_header("Content-Length", str(len(data)))
    handler.end_headers()
    handler.wfile.write(data)


# ---- Gemini -------------------------------------------------------------------------------------

def gemini_results(body):
    return sum(1 for content in body.get("contents", []) for part in content.get("parts", [])
               if "functionResponse" in part)


def gemini(handler, body, stream):
    results = gemini_results(body)
    call = next_call(results) if body.get("tools") else None
    if call:
        parts = [{"functionCall": {"name": call["name"], "args": call["args"]}}]
    else:
        parts = [{"text": SCENARIO["final"]}]
    answer = {"candidates": [{"content": {"role": "model", "parts": parts}, "finishReason": "STOP",
                              "index": 0}],
              "usageMetadata": {"promptTokenCount": 10, "candidatesTokenCount": 5, "totalTokenCount": 15},
              "modelVersion": "fake"}
    if stream:
        sse(handler, [answer])
    else:
        send_json(handler, answer)


# ---- OpenAI Responses (Codex) -------------------------------------------------------------------

def responses_results(body):
    return sum(1 for item in body.get("input", []) if isinstance(item, dict) and
               item.get("type") in ("function_call_output", "custom_tool_call_output"))


def responses(handler, body):
    results = responses_results(body)
    call = next_call(results) if body.get("tools") else None
    rid = "resp_%d" % results
    events = [("response.created", {"type": "response.created", "response": {"id": rid}})]
    if call:
        cid = "call_%d" % results
        if call.get("custom"):
            item = {"type": "custom_tool_call", "id": "ctc_%d" % results, "call_id": cid,
                    "name": call["name"], "input": call["args"]["input"], "status": "completed"}
        else:
            item = {"type": "function_call", "id": "fc_%d" % results, "call_id": cid,
                    "name": call["name"], "arguments": json.dumps(call["args"]), "status": "completed"}
    else:
        item = {"type": "message", "id": "msg_%d" % results, "role": "assistant", "status": "completed",
                "content": [{"type": "output_text", "text": SCENARIO["final"], "annotations": []}]}
    events.append(("response.output_item.added", {"type": "response.output_item.added",
                                                   "output_index": 0, "item": item}))
    events.append(("response.output_item.done", {"type": "response.output_item.done",
                                                  "output_index": 0, "item": item}))
    events.append(("response.completed", {"type": "response.completed", "response": {
        "id": rid, "status": "completed", "output": [item],
        "usage": {"input_tokens": 10, "input_tokens_details": {"cached_tokens": 0}, "output_tokens": 5,
                  "output_tokens_details": {"reasoning_tokens": 0}, "total_tokens": 15}}}))
    sse(handler, events)


# ---- OpenAI chat completions (OpenCode, Qwen Code) ----------------------------------------------

def chat_results(body):
    return sum(1 for message in body.get("messages", []) if message.get("role") == "tool")


def chat(handler, body):
    results = chat_results(body)
    call = next_call(results) if body.get("tools") else None
    base = {"id": "chatcmpl-%d" % results, "object": "chat.completion.chunk", "created": int(time.time()),
            "model": body.get("model", "fake")}
    usage = {"prompt_tokens": 10, "completion_tokens": 5, "total_tokens": 15}
    if call:
        delta = {"role": "assistant", "content": None, "tool_calls": [{
            "index": 0, "id": "call_%d" % results, "type": "function",
            "function": {"name": call["name"], "arguments": json.dumps(call["args"])}}]}
        finish = "tool_calls"
    else:
        delta = {"role": "assistant", "content": SCENARIO["final"]}
        finish = "stop"
    if not body.get("stream"):
        message = dict(delta)
        message.pop("index", None)
        send_json(handler, dict(base, object="chat.completion", usage=usage, choices=[
            {"index": 0, "message": message, "finish_reason": finish}]))
        return
    sse(handler, [dict(base, choices=[{"index": 0, "delta": delta, "finish_reason": None}]),
                  dict(base, choices=[{"index": 0, "delta": {}, "finish_reason": finish}]),
                  dict(base, choices=[], usage=usage), "[DONE]"])


# ---- Anthropic messages (Claude Code) -----------------------------------------------------------

def messages_results(body):
    return sum(1 for message in body.get("messages", []) if isinstance(message.get("content"), list)
               for block in message["content"] if isinstance(block, dict) and block.get("type") == "tool_result")


def messages(handler, body):
    results = messages_results(body)
    call = next_call(results) if body.get("tools") else None
    usage = {"input_tokens": 10, "output_tokens": 5}
    start = {"type": "message_start", "message": {
        "id": "msg_%d" % results, "type": "message", "role": "assistant", "model": body.get("model", "fake"),
        "content": [], "stop_reason": None, "stop_sequence": None, "usage": usage}}
    if call:
        block = {"type": "tool_use", "id": "toolu_%d" % results, "name": call["name"], "input": {}}
        delta = {"type": "input_json_delta", "partial_json": json.dumps(call["args"])}
        stop = "tool_use"
    else:
        block = {"type": "text", "text": ""}
        delta = {"type": "text_delta", "text": SCENARIO["final"]}
        stop = "end_turn"
    if not body.get("stream"):
        content = dict(block, input=call["args"]) if call else {"type": "text", "text": SCENARIO["final"]}
        send_json(handler, dict(start["message"], content=[content], stop_reason=stop))
        return
    sse(handler, [("message_start", start),
                  ("content_block_start", {"type": "content_block_start", "index": 0, "content_block": block}),
                  ("content_block_delta", {"type": "content_block_delta", "index": 0, "delta": delta}),
                  ("content_block_stop", {"type": "content_block_stop", "index": 0}),
                  ("message_delta", {"type": "message_delta", "delta": {"stop_reason": stop, "stop_sequence": None},
                                     "usage": {"output_tokens": 5}}),
                  ("message_stop", {"type": "message_stop"})])


def turn(path, body):
    """The main-loop turn a request is (the tool results it carries), None when it offers no
    tools."""
    if not body.get("tools"):
        return None
    if ":streamGenerateContent" in path or ":generateContent" in path:
        return gemini_results(body)
    if path.endswith("/responses"):
        return responses_results(body)
    if path.endswith("/chat/completions"):
        return chat_results(body)
    if path.endswith("/messages"):
        return messages_results(body)
    return None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        path = self.path.split("?")[0]
        log_request(path, None)
        if path.endswith("/models"):
            send_json(self, {"object": "list", "data": [{"id": "fake", "object": "model"}], "models": []})
        else:
            send_json(self, {"error": "not found"}, 404)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        try:
            body = json.loads(raw or b"{}")
        except ValueError:
            body = {}
        path = self.path.split("?")[0]
        log_request(self.path, body, turn(path, body))
        if ":streamGenerateContent" in path:
            gemini(self, body, True)
        elif ":generateContent" in path:
            gemini(self, body, False)
        elif ":countTokens" in path:
            send_json(self, {"totalTokens": 10})
        elif path.endswith("/responses"):
            responses(self, body)
        elif path.endswith("/chat/completions"):
            chat(self, body)
        elif path.endswith("/messages/count_tokens"):
            send_json(self, {"input_tokens": 10})
        elif path.endswith("/messages"):
            messages(self, body)
        else:
            send_json(self, {"error": "not found"}, 404)


def main():
    global LOG
    parser = argparse.ArgumentParser()
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log")
    args = parser.parse_args()
    SCENARIO["path"] = args.scenario
    load_scenario()
    LOG = args.log
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    temporary = args.port_file + ".tmp"
    with open(temporary, "w") as out:
        out.write("%d\n" % server.server_address[1])
    os.replace(temporary, args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
