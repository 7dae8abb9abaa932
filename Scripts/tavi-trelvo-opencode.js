// TaviTrelvo edit lock for OpenCode, listed by path in the "plugin" array of opencode.json.
//
// OpenCode runs no hook commands of its own, so this plugin runs the TaviTrelvo hook beside it
// (tavi-trelvo-hook.sh in the same "bin" folder) around each file-editing tool and each shell
// command (the hook locks the files a command plainly writes), handing it the
// call in the hook input's usual form. "pre" exits 2 with the reason on standard error when the
// lock is not granted: the plugin then throws that reason, which stops the tool and tells the
// model why. Everything else lets the edit go ahead, as the hook itself decides (an application
// that is not running never blocks editing).

import { spawn } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const HOOK = join(dirname(fileURLToPath(import.meta.url)), "tavi-trelvo-hook.sh");
const AGENT = "opencode";
// OpenCode's file-editing tools, old names included, and its shell.
const TOOLS = new Set(["write", "edit", "apply_patch", "patch", "multiedit", "bash"]);
// OpenCode waits for a plugin without limit; the hook ends itself well within these.
const LIMITS_MS = { pre: 120000, post: 15000 };
const EVENTS = { pre: "PreToolUse", post: "PostToolUse" };

function runHook(mode, directory, input, args) {
  return new Promise((resolve) => {
    let child;
    try {
      child = spawn(HOOK, [mode, "--agent", AGENT], { cwd: directory, stdio: ["pipe", "ignore", "pipe"] });
    } catch (error) {
      resolve({ code: 0, stderr: "TaviTrelvo: cannot run " + HOOK + " (" + error.message + "); edit not locked" });
      return;
    }
    let stderr = "";
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      child.kill("SIGKILL");
    }, LIMITS_MS[mode]);
    child.stderr.setEncoding("utf8");
    child.stderr.on("data", (chunk) => {
      if (stderr.length < 65536) stderr += chunk;
    });
    child.on("error", (error) => {
      // The hook script is missing or not executable: the integration is broken, not the lock.
      clearTimeout(timer);
      resolve({ code: 0, stderr: "TaviTrelvo: cannot run " + HOOK + " (" + error.message + "); edit not locked" });
    });
    child.on("close", (code) => {
      clearTimeout(timer);
      if (timedOut)
        resolve({ code: 2, stderr: "TaviTrelvo: no answer within " + LIMITS_MS[mode] / 1000 + " s; edit blocked" });
      else resolve({ code: code ?? 2, stderr });
    });
    child.stdin.on("error", () => {}); // a hook that exits without reading its input
    child.stdin.end(
      JSON.stringify({
        hook_event_name: EVENTS[mode],
        session_id: input.sessionID,
        cwd: directory,
        tool_name: input.tool,
        tool_input: args ?? {},
      }),
    );
  });
}

export const TaviTrelvo = async ({ directory }) => ({
  "tool.execute.before": async (input, output) => {
    if (!TOOLS.has(input.tool)) return;
    const { code, stderr } = await runHook("pre", directory, input, output.args);
    if (code === 2) throw new Error(stderr.trim() || "TaviTrelvo: edit blocked");
  },
  "tool.execute.after": async (input) => {
    if (!TOOLS.has(input.tool)) return;
    await runHook("post", directory, input, input.args);
  },
});
