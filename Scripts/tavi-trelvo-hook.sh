#!/bin/sh
# TaviTrelvo edit hook. The agent runs it around every file-editing tool call:
#   tavi-trelvo-hook.sh pre  [--agent ID]   before the edit: lock every file the tool will change
#   tavi-trelvo-hook.sh post [--agent ID]   after it (also after a failed edit): release them again
# The hook input is the agent's JSON on standard input. This script lives in the data directory's
# "bin" folder, next to the program that does the work: the native tavi-trelvo-hook when it is
# installed there, else tavi-trelvo-hook.py; the data directory's "port" file names the lock
# server's port on 127.0.0.1.
#
# "pre" exits 0 when every file is granted (or the application is not running, so quitting it never
# blocks editing) and 2 with the reason on standard error otherwise: exit 2 is what makes the agent
# drop the edit. "post" exits 0.
#
# No input ever reaches a shell command line: the program gets this script's path and the
# arguments as they came, and reads the hook input itself.

# The folder by parameter expansion, not dirname: this runs on every edit.
case "$0" in
*/*) here=${0%/*} ;;
*) here=. ;;
esac
# The native client needs no interpreter to start, which is most of the hook's cost.
[ -f "$here/tavi-trelvo-hook" ] && [ -x "$here/tavi-trelvo-hook" ] && exec "$here/tavi-trelvo-hook" "$0" "$@"
program="$here/tavi-trelvo-hook.py"
if [ ! -f "$program" ]; then
    echo "TaviTrelvo: $program is missing; edit not locked" >&2
    exit 0
fi
for python in /home/linuxbrew/.linuxbrew/bin/python3 /usr/local/bin/python3 /usr/bin/python3; do
    [ -x "$python" ] && exec "$python" -I -S "$program" "$0" "$@"
done
python=$(command -v python3 2>/dev/null) && exec "$python" -I -S "$program" "$0" "$@"
echo "TaviTrelvo: no python3 found; edit not locked" >&2
exit 0
