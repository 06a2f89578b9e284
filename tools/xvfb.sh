#!/usr/bin/env bash
# A private X server for the window tests, the benchmark, the fault runs and the README pictures: Xvfb on a
# display number it finds free itself, without TCP, and without the reset that would drop whoever connects
# while its last client goes. One caller starts one server at a time (started together, servers can race
# for a number).
#   source tools/xvfb.sh; start_xvfb LOG [SCREEN [ARG...]]   sets and exports DISPLAY and sets xvfb_pid; fails
#                                                           with a line on stderr when the server does not start
#   bash tools/xvfb.sh LOG [SCREEN [ARG...]]                the same for programs in other languages: prints
#                                                           "DISPLAY PID"; the server runs on until it is killed
# SCREEN is WIDTHxHEIGHTxDEPTH, 1280x1024x24 unless given; the ARGs go to Xvfb as they are (e.g. -extension GLX
# for a server without OpenGL).

start_xvfb() {
    local log=$1 screen=${2:-1280x1024x24} number_file
    shift $(($# < 2 ? $# : 2))
    number_file=$(mktemp)
    # The server writes its display number to descriptor 3 once it accepts clients.
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset "$@" 3>"$number_file" </dev/null >/dev/null 2>"$log" &
    xvfb_pid=$!
    for _ in $(seq 200); do
        [ -s "$number_file" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.05
    done
    if [ ! -s "$number_file" ]; then
        echo "Xvfb did not start: $(tail -n 1 "$log" 2>/dev/null)" >&2
        kill "$xvfb_pid" 2>/dev/null
        rm -f "$number_file"
        return 1
    fi
    DISPLAY=":$(tr -d '\n' <"$number_file")"
    export DISPLAY
    rm -f "$number_file"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -eu
    start_xvfb "${1:-/dev/null}" "${2:-1280x1024x24}" "${@:3}"
    echo "$DISPLAY $xvfb_pid"
fi
