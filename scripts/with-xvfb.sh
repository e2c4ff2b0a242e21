#!/usr/bin/env bash
# Runs a command on a virtual screen of its own: an Xvfb server that picks a
# free display number itself (-displayfd), so that any number of these run
# side by side without racing for one, as ctest -j runs the program tests.
# The server keeps running between clients (-noreset) and ends with the
# command, whose exit status this returns.
#
#   scripts/with-xvfb.sh [--screen WxHxD] COMMAND [ARGUMENT...]
set -euo pipefail

screen=1280x1024x24
if [[ ${1:-} == --screen ]]; then
    screen=$2
    shift 2
fi
[[ $# -gt 0 ]] || {
    echo "usage: with-xvfb.sh [--screen WxHxD] COMMAND [ARGUMENT...]" >&2
    exit 2
}

display_file=$(mktemp "${TMPDIR:-/tmp}/with-xvfb.XXXXXX")
Xvfb -displayfd 3 -screen 0 "$screen" -noreset -nolisten tcp 3>"$display_file" 2>/dev/null &
server=$!
stop_server() {
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    rm -f "$display_file"
}
trap stop_server EXIT

# The server writes its display number once it takes clients.
until [[ $(wc -l <"$display_file") -ge 1 ]]; do
    kill -0 "$server" 2>/dev/null || {
        echo "with-xvfb.sh: Xvfb did not start" >&2
        exit 1
    }
    sleep 0.05
done
export DISPLAY=":$(head -n 1 "$display_file")"

status=0
"$@" || status=$?
exit "$status"
