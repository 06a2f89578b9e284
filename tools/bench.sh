#!/usr/bin/env bash
# The windowed game's figures under its own Xvfb, in a 960 x 720 window: CPU while the board waits and while
# the title animates (with the X server's share), the retrace rate and the largest gap between presented
# frames, key-to-picture latency, peak memory; and the headless runner's virtual frames per second.
#   bash tools/bench.sh BENCH_GAME HEADLESS_RUNNER [SECONDS]
# BENCH_GAME is the viivaruutu-bench build (the game with timing records that SIGUSR1 reports); `make bench`
# builds both and runs this.
set -euo pipefail

game=$1
runner=$2
seconds=${3:-20}

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
game_pid=""
cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The game's configuration and remembered window in the run's own folder, so that it opens as new.
export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"

# A 1280 x 1024 screen, so that the window opens at its default 960 x 720.
source "$(dirname "$0")/xvfb.sh"
start_xvfb "$work/xvfb.log"

# CPU time of a process so far, in nanoseconds.
cpu_ns() { awk '{print $1}' "/proc/$1/schedstat"; }

# measure SECONDS: the share of one core the game and the X server used over that time, as "game x".
measure() {
    local g0 x0 g1 x1
    g0=$(cpu_ns "$game_pid")
    x0=$(cpu_ns "$xvfb_pid")
    sleep "$1"
    g1=$(cpu_ns "$game_pid")
    x1=$(cpu_ns "$xvfb_pid")
    awk -v g=$((g1 - g0)) -v x=$((x1 - x0)) -v s="$1" 'BEGIN { printf "%.2f %.2f", g / s / 1e7, x / s / 1e7 }'
}

# report: the game's timing records since the last report, one "stats:" line; starts a new period.
report() {
    local n
    n=$(grep -c '^stats:' "$work/err" || true)
    kill -USR1 "$game_pid"
    for _ in $(seq 100); do
        [ "$(grep -c '^stats:' "$work/err" || true)" -gt "$n" ] && break
        sleep 0.02
    done
    grep '^stats:' "$work/err" | tail -1
}

field() { sed -n "s/.* $1 \([^ ]*\).*/\1/p" <<<"$2"; }

# run_game [ENV...] [-- OPTIONS...]: the game on its way to the title; sets game_pid once its window is open.
run_game() {
    local settings=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        settings+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    env "${settings[@]}" "$game" "$@" >"$work/out" 2>"$work/err" &
    game_pid=$!
    timeout 10 xdotool search --sync --pid "$game_pid" >/dev/null || return 1
    sleep 2  # the text fade and the title's fade-in
}

quit_game() {
    for _ in $(seq 20); do
        kill -0 "$game_pid" 2>/dev/null || break
        xdotool key Escape
        sleep 0.5
    done
    wait "$game_pid" || true
    game_pid=""
}

echo "Viivaruutu 2 under Xvfb (1280x1024x24), window 960x720, $(nproc) cores of $(sed -n 's/^model name\t*: //p' /proc/cpuinfo | head -1)"
echo

run_game
report >/dev/null
read -r title_game title_x <<<"$(measure "$seconds")"
title=$(report)

xdotool key period
sleep 3  # the title's fade-out and the board's fade-in
report >/dev/null
read -r board_game board_x <<<"$(measure "$seconds")"
report >/dev/null

# 50 arrow keys, 100 ms apart: each moves the cursor, and the next present shows it.
for _ in $(seq 25); do xdotool key Right; sleep 0.1; xdotool key Left; sleep 0.1; done
sleep 0.3
keys=$(report)
peak_kib=$(awk '/^VmHWM/ { print $2 }' "/proc/$game_pid/status")
quit_game

# The same title through SDL's accelerated path (the window surface shown through an OpenGL texture).
# Where that path cannot open its window, the row says so.
if run_game SDL_FRAMEBUFFER_ACCELERATION=1; then
    read -r accel_game accel_x <<<"$(measure "$seconds")"
    quit_game
else
    accel_game=n/a accel_x=n/a
    echo "the OpenGL path did not open its window: $(tail -1 "$work/err")"
    game_pid=""
fi

# The same title drawn by the graphics card's renderer (on a machine without one, its software rasteriser).
if run_game -- --renderer gpu; then
    read -r gpu_game gpu_x <<<"$(measure "$seconds")"
    gpu_note="(for comparison)"
    grep -q 'drawing in software' "$work/err" && gpu_note="(no OpenGL renderer: drawn in software)"
    quit_game
else
    gpu_game=n/a gpu_x=n/a gpu_note=""
    echo "--renderer gpu did not open its window: $(tail -1 "$work/err")"
    game_pid=""
fi

# The same title with the CRT filter: its scanlines and shadow mask over every row that changes.
run_game -- --filter crt
read -r crt_game crt_x <<<"$(measure "$seconds")"
quit_game

# The headless runner through a long scripted match: 2000 games of moves, Esc and a replay.
{
    printf '. '
    for _ in $(seq 2000); do printf 'Right Enter Down Enter Left Enter Up Up Enter Right Right Enter Esc K '; done
    printf 'Esc Esc\n'
} >"$work/match.keys"
start=$(date +%s%N)
"$runner" --keys-file "$work/match.keys" >/dev/null 2>"$work/runner.err"
end=$(date +%s%N)
frames=$(sed -n 's/^frames: \([0-9]*\).*/\1/p' "$work/runner.err")

rate=$(field rate-hz "$title")
printf '%-48s %10s %10s   %s\n' "" "game" "X server" "target"
printf '%-48s %9s%% %9s%%   %s\n' "CPU, board waiting for a key (${seconds} s)" "$board_game" "$board_x" "game < 0.5%"
printf '%-48s %9s%% %9s%%   %s\n' "CPU, title animating (${seconds} s)" "$title_game" "$title_x" "< 3% and < 3%"
printf '%-48s %9s%% %9s%%   %s\n' "  the same through SDL's OpenGL path" "$accel_game" "$accel_x" "(for comparison)"
printf '%-48s %9s%% %9s%%   %s\n' "  the same with --renderer gpu" "$gpu_game" "$gpu_x" "$gpu_note"
printf '%-48s %9s%% %9s%%   %s\n' "  the same with the CRT filter" "$crt_game" "$crt_x" \
    "$(awk -v c="$crt_game" -v t="$title_game" 'BEGIN { printf "%+.2f points over the title, target <= +1", c - t }')"
printf '%-48s %10s Hz (%s%%, %s ticks skipped)   70.086 Hz within 0.2%%\n' "retrace rate, title" "$rate" \
    "$(awk -v r="$rate" 'BEGIN { printf "%+.3f", (r / 70.086 - 1) * 100 }')" "$(field skipped "$title")"
printf '%-48s %10s ms (%s presents)\n' "largest gap between presented frames, title" \
    "$(field largest-present-gap-ms "$title")" "$(field presents "$title")"
printf '%-48s %10s ms median, %s ms worst   worst < 15 ms\n' "key-to-picture latency, $(field keys "$keys") keys" \
    "$(field latency-median-ms "$keys")" "$(field latency-worst-ms "$keys")"
printf '%-48s %10s MiB   < 30 MiB\n' "peak resident memory" "$(awk -v k="$peak_kib" 'BEGIN { printf "%.1f", k / 1024 }')"
printf '%-48s %10s virtual frames/s (%s frames)   > 20000\n' "headless runner, long scripted match" \
    "$(awk -v f="$frames" -v ns=$((end - start)) 'BEGIN { printf "%.0f", f / (ns / 1e9) }')" "$frames"
