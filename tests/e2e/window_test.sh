#!/usr/bin/env bash
# The windowed game under its own Xvfb, played with xdotool: the board in the window, the keys, the close
# button, the signals, the terminal output, fullscreen and resizing, focus loss, the farewell's text screen,
# the command line and configuration file, the window's edges, the remembered window, and an online match
# against the headless runner through the server (its status strip, its link on the clipboard, and its
# connection cut mid-match).
#   window_test.sh GAME X_HELPER CASE    CASE: board | pckeys | gamepad | close | signal-INT | signal-TERM | console |
#                                              stdout | fullscreen | focus | computer | record | record-any-key | screenshot |
#                                              nodisplay | options | farewell | edges | remember | nowm-fullscreen | mouse |
#                                              online | renderer |
#                                              gpu-noglx | gpu-nodriver | remember-toggled | online-mouse |
#                                              online-reconnect
# Exits 77 (skipped) when Xvfb or the tools it needs are not installed.
set -u

game=$1
helper=$2
case=$3

# Leaks in the display libraries are not the game's.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The command line without a display: --help and --version exit 0, an unknown or malformed option exits 2
# with one line, and none of them needs a display.
if [ "$case" = options ]; then
    failures=0
    out=${TMPDIR:-/tmp}/vv-options.$$
    for args in "--help" "--version" "--bogus" "--window 12x" "--window" "stray" "--renderer bogus"; do
        # shellcheck disable=SC2086
        env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "$game" $args >"$out.out" 2>"$out.err"
        rc=$?
        lines=$(wc -l <"$out.err")
        echo "$args: exit code $rc, $lines line(s) on stderr: $(head -c 200 "$out.err")"
        case $args in
            --help) [ "$rc" -eq 0 ] && [ "$lines" -eq 0 ] && grep -q -- "--window WxH" "$out.out" &&
                grep -q -- "--fullscreen" "$out.out" || failures=$((failures + 1)) ;;
            --version) [ "$rc" -eq 0 ] && grep -qx "viivaruutu 2.0" "$out.out" || failures=$((failures + 1)) ;;
            *) [ "$rc" -eq 2 ] && [ "$lines" -eq 1 ] && grep -q -- "--help" "$out.err" &&
                grep -q -- "${args%% *}" "$out.err" || failures=$((failures + 1)) ;;
        esac
    done
    rm -f "$out.out" "$out.err"
    [ "$failures" -eq 0 ] && echo passed
    exit $((failures > 0))
fi

# Without a display: one line on standard error and exit code 1, at once.
if [ "$case" = nodisplay ]; then
    failures=0
    for display in unset :987; do
        if [ "$display" = unset ]; then
            env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 10 "$game" >/dev/null 2>"${TMPDIR:-/tmp}/vv-nodisplay.$$"
        else
            env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY="$display" timeout 10 "$game" >/dev/null 2>"${TMPDIR:-/tmp}/vv-nodisplay.$$"
        fi
        rc=$?
        lines=$(wc -l <"${TMPDIR:-/tmp}/vv-nodisplay.$$")
        echo "DISPLAY $display: exit code $rc, $lines line(s): $(cat "${TMPDIR:-/tmp}/vv-nodisplay.$$")"
        [ "$rc" -eq 1 ] && [ "$lines" -eq 1 ] || failures=$((failures + 1))
    done
    rm -f "${TMPDIR:-/tmp}/vv-nodisplay.$$"
    [ "$failures" -eq 0 ] && echo passed
    exit $((failures > 0))
fi

for tool in Xvfb xdotool import convert compare script; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done

work=$(mktemp -d)
game_pid=""
failures=0
# The game's own files in the test's folder: nothing read from or left in the home folder.
export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"

cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
    [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
    [ -n "${runner_pid:-}" ] && kill "$runner_pid" 2>/dev/null
    [ -n "${proxy_pid:-}" ] && kill "$proxy_pid" 2>/dev/null
    [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

check() {  # check WHAT EXPECTED ACTUAL
    if [ "$2" = "$3" ]; then echo "ok: $1"; else fail "$1: expected $2, got $3"; fi
}

ms() { echo $(($(date +%s%N) / 1000000)); }

# The X server on a free display, and a window manager, as on a desktop.
source "$(dirname "$0")/../../tools/xvfb.sh"
# An X server without OpenGL, for the graphics card asked for where there is none.
xvfb_args=()
[ "$case" = gpu-noglx ] && xvfb_args=(-extension GLX)
start_xvfb "$work/xvfb.log" 1280x1024x24 "${xvfb_args[@]}" || { echo "FAIL: Xvfb did not start"; exit 1; }
case $case in
    nowm-fullscreen) ;;  # no window manager at all
    farewell | edges | remember | record-any-key | remember-toggled | online-reconnect)
        # A window manager of a desktop (Debian's openbox), with its frames and its own placing.
        if ! command -v openbox >/dev/null; then
            echo "skipped: openbox is not installed"
            exit 77
        fi
        openbox --sm-disable >"$work/wm.log" 2>&1 &
        wm_pid=$!
        for _ in $(seq 100); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
            sleep 0.05
        done
        ;;
    *)
        "$helper" wm >"$work/wm.log" 2>&1 &
        wm_pid=$!
        for _ in $(seq 100); do grep -q ready "$work/wm.log" && break; sleep 0.05; done
        ;;
esac

# start_game [COMMAND...]: the game (or a command that runs it) in the background, its input from game_input
# (nothing unless set); sets game_pid.
start_game() {
    if [ $# -eq 0 ]; then set -- "$game"; fi
    "$@" <"${game_input:-/dev/null}" >"$work/out" 2>"$work/err" &
    game_pid=$!
}

# The game's window, once it is open; sets win.
find_window() {
    win=$(timeout 10 xdotool search --sync --classname "$(basename "$game")" 2>/dev/null | head -1)
    if [ -z "$win" ]; then
        fail "no window appeared"
        cat "$work/err"
        # Whether the game or the X server had gone, so that a failure seen once says which.
        kill -0 "$game_pid" 2>/dev/null || echo "the game had ended"
        kill -0 "$xvfb_pid" 2>/dev/null || echo "the X server had ended: $(tail -n 3 "$work/xvfb.log")"
        exit 1
    fi
}

shot() { import -window root "$work/shot.png"; }

# The window's place on the screen and the picture's place in it (the largest 4:3 rectangle, centred).
layout() {
    # The inside of the window on the screen (xwininfo is right under a reparenting window manager too).
    eval "$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}
        /^ *Width:/ {print "WIDTH=" $2} /^ *Height:/ {print "HEIGHT=" $2}')"
    # Online, the status strip takes the window's bottom rows and the picture fits above it.
    HEIGHT=$((HEIGHT - ${strip:-0}))
    if [ $((WIDTH * 3)) -ge $((HEIGHT * 4)) ]; then
        ph=$HEIGHT
        pw=$(((HEIGHT * 4 + 1) / 3))
    else
        pw=$WIDTH
        ph=$(((WIDTH * 3 + 2) / 4))
    fi
    px=$((X + (WIDTH - pw) / 2))
    py=$((Y + (HEIGHT - ph) / 2))
}

# screen_rgb X Y: the colour at a screen pixel of the last shot, as "r,g,b".
screen_rgb() {
    convert "$work/shot.png" -format "%[fx:int(255*p{$1,$2}.r+.5)],%[fx:int(255*p{$1,$2}.g+.5)],%[fx:int(255*p{$1,$2}.b+.5)]" info:
}

# rgb GX GY: the colour shown for game pixel (GX, GY), taken at the centre of its picture on the screen.
rgb() {
    screen_rgb $((px + (2 * $1 + 1) * pw / 640)) $((py + (2 * $2 + 1) * ph / 400))
}

background=40,0,81  # palette entry 250 = (10, 0, 20)
grid=130,130,130    # entry 25 of the default palette, grey (32, 32, 32)
red=255,85,85       # entry 12, player 1's cross
green=0,170,0       # entry 2, player 2's nought
white=255,255,255   # entry 15, the cursor

# Past the title to the board: a key (KEY, "." unless given) once the title waits for one, until the board has
# faded in (the white cursor at column 15, row 9 is the last colour to arrive).
to_board() {
    sleep 1.2
    for _ in $(seq 30); do
        xdotool key "${1:-period}"
        sleep 0.4
        layout
        shot
        [ "$(rgb 155 105)" = "$white" ] && return 0
    done
    fail "the board did not appear"
    return 1
}

# mark_at COL ROW: "cross", "nought" or "none": what the last shot shows in a cell, from pixels of the 7 x 7
# mark area that the cursor does not cover.
mark_at() {
    local x=$((2 + 10 * $1)) y=$((12 + 10 * $2))
    local c="$(rgb "$x" "$y") $(rgb $((x + 6)) "$y") $(rgb "$x" $((y + 6))) $(rgb $((x + 6)) $((y + 6)))"
    local n="$(rgb $((x + 2)) "$y") $(rgb "$x" $((y + 2))) $(rgb $((x + 6)) $((y + 4))) $(rgb $((x + 4)) $((y + 6)))"
    if [ "$c" = "$red $red $red $red" ]; then
        echo cross
    elif [ "$n" = "$green $green $green $green" ]; then
        echo nought
    elif [[ "$c $n" != *"$red"* && "$c $n" != *"$green"* ]]; then
        echo none
    else
        echo "unclear($c | $n)"
    fi
}

# colour_pixels R,G,B: how many screen pixels of the last shot have that colour.
colour_pixels() {
    convert "$work/shot.png" -fill black +opaque "rgb($1)" -fill white -opaque "rgb($1)" -format "%[fx:int(mean*w*h+.5)]" info:
}

# cursor_col: the column of row 9 whose cursor centre is white in the last shot, or 0.
cursor_col() {
    local c
    for c in $(seq 1 30); do
        [ "$(rgb $((5 + 10 * c)) 105)" = "$white" ] && { echo "$c"; return; }
    done
    echo 0
}

# click_at GX GY: a click on game pixel (GX, GY) where the window shows it now.
click_at() {
    layout
    xdotool mousemove $((px + (2 * $1 + 1) * pw / 640)) $((py + (2 * $2 + 1) * ph / 400)) click 1
}

# Past the title to the board with clicks, as to_board does with keys: each off the board, so that a click
# once the board waits places nothing.
click_to_board() {
    sleep 1.2
    for _ in $(seq 30); do
        click_at 5 100
        sleep 0.4
        layout
        shot
        [ "$(rgb 155 105)" = "$white" ] && return 0
    done
    return 1
}

# mark_after_click GX GY COL ROW: clicks there, then waits up to 5 s for a mark in the cell; prints it.
mark_after_click() {
    click_at "$1" "$2"
    local m
    for _ in $(seq 25); do
        sleep 0.2
        shot
        m=$(mark_at "$3" "$4")
        [ "$m" = cross ] || [ "$m" = nought ] && break
    done
    echo "$m"
}

# Esc until the game ends (the board's Esc, then the results screen's), at most 15 s; sets rc.
quit_game() {
    for _ in $(seq 30); do
        kill -0 "$game_pid" 2>/dev/null || break
        xdotool key Escape 2>/dev/null
        sleep 0.5
    done
    wait_exit 5000
}

# The colour at the centre of the text screen's cell (COL, ROW), 9 x 16 of its 720 x 400 pixels, in the last shot.
cell() { screen_rgb $((px + (18 * $1 + 9) * pw / 1440)) $((py + (32 * $2 + 16) * ph / 800)); }

# Esc until the window shows the text screen (the flag's top left cell is white), at most 15 s; the game then
# waits for a key.
quit_game_to_text() {
    for _ in $(seq 30); do
        xdotool key Escape 2>/dev/null
        sleep 0.5
        layout
        shot
        [ "$(cell 0 10)" = "$white" ] && return 0
    done
    fail "no text screen"
}

# wait_exit MS: waits up to MS milliseconds for the game to end; sets rc (124 when it did not) and took (ms).
wait_exit() {
    local start
    start=$(ms)
    while kill -0 "$game_pid" 2>/dev/null && [ $(($(ms) - start)) -lt "$1" ]; do sleep 0.01; done
    took=$(($(ms) - start))
    if kill -0 "$game_pid" 2>/dev/null; then
        rc=124
    else
        wait "$game_pid" 2>/dev/null
        rc=$?
    fi
    game_pid=""
}

# start_match TIME [OPTION...]: a server on a loopback port with its clock at TIME (and the server's options
# given), and the window making a match there;
# sets server_pid, runner (the headless runner), link and room.
start_match() {
    local server at
    server=$(dirname "$game")/viivaruutu-server
    runner=$(dirname "$game")/viivaruutu-headless
    timeout 100 "$server" --listen 127.0.0.1:0 --database none --time "$1" "${@:2}" 2>"$work/server-err" &
    server_pid=$!
    for _ in $(seq 200); do grep -q "event=listening address=" "$work/server-err" && break; sleep 0.05; done
    at=$(sed -n 's/.*event=listening address=\([0-9.:]*\).*/\1/p' "$work/server-err" | head -1)
    case $at in 127.0.0.1:[0-9]*) echo "ok: the server listens on $at" ;; *) fail "no server: $(cat "$work/server-err")"; exit 1 ;; esac
    if [ -n "${proxy:-}" ]; then
        "$proxy" --to "${at#*:}" --down 1500 --seconds 100 2>"$work/proxy-err" &
        proxy_pid=$!
        for _ in $(seq 200); do grep -q "listening on " "$work/proxy-err" && break; sleep 0.05; done
        via=$(sed -n 's/.*listening on \([0-9.:]*\).*/\1/p' "$work/proxy-err" | head -1)
        [ -n "$via" ] || { fail "no proxy: $(cat "$work/proxy-err")"; exit 1; }
    fi
    start_game timeout 90 "$game" --online "ws://${via:-$at}/"
    find_window
    # The status strip's 20 rows (a factor of 1 in a window under 1920 pixels wide) at the window's bottom.
    strip=20
    for _ in $(seq 200); do grep -q "^room: " "$work/err" && break; sleep 0.05; done
    link=$(sed -n 's/^room: //p' "$work/err" | head -1)
    room=${link##*room=}
    # The other player joins the server itself, past the proxy.
    link="http://$at/?room=$room"
    [[ $room =~ ^[0-9a-f]{16}$ ]] || { fail "no room link on stderr: $(cat "$work/err")"; exit 1; }
}

title() { LC_ALL=C.UTF-8 xprop -id "$win" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME([A-Z0-9_]*) = "\(.*\)"$/\1/p'; }

# wait_title PATTERN: the window's title matches the glob PATTERN within 10 s.
wait_title() {
    for _ in $(seq 100); do [[ $(title) == $1 ]] && return 0; sleep 0.1; done
    fail "the title \"$(title)\" does not say \"$1\""
    return 1
}

# wait_log PATTERN: the server's log has a line that PATTERN (grep's) matches within 10 s.
wait_log() {
    for _ in $(seq 100); do grep -q "$1" "$work/server-err" && return 0; sleep 0.1; done
    fail "the server's log does not say \"$1\": $(tr '\n' '|' <"$work/server-err")"
    return 1
}

# runner_to_board KEYS: the runner joins the window's match with the key script, the title shows the room,
# and the window goes past the title to the board; sets runner_pid.
runner_to_board() {
    "$runner" --online "$link" --keys "$1" >"$work/runner-out" 2>"$work/runner-err" &
    runner_pid=$!
    wait_title "Viivaruutu 2 - huone ${room:0:8}" && echo "ok: the room code in the title: $(title)"
    layout
    to_board
}

# row_mark WHOSE MARK K ROW TRIES: waits up to TRIES fifths of a second for the mark (cross or nought) on
# column 15 + K of the row, and checks it is there.
row_mark() {
    for _ in $(seq "$5"); do shot; [ "$(mark_at $((15 + $3)) "$4")" = "$2" ] && break; sleep 0.2; done
    check "$1 mark $(($3 + 1)) in row $4" "$2" "$(mark_at $((15 + $3)) "$4")"
}

# end_online: Esc past the results and at the question ends the window's game, a key its farewell's text
# screen; then the server is told to stop. Checks both exit codes.
end_online() {
    for _ in $(seq 30); do
        kill -0 "$game_pid" 2>/dev/null || break
        xdotool key Escape 2>/dev/null
        sleep 0.5
        grep -q "Suosi Suomalaista" "$work/out" && xdotool key space 2>/dev/null
    done
    wait_exit 5000
    check "the window's exit code" 0 "$rc"
    grep -q "Suosi Suomalaista" "$work/out" || fail "no farewell from the window"
    echo "window's stderr: $(tr '\n' '|' <"$work/err")"
    kill -TERM "$server_pid"
    wait "$server_pid"
    check "the server's exit code" 0 "$?"
}

case $case in
gamepad)
    # GAME is the game with a virtual pad, moved through a pipe: A ends the title, the D-pad and the stick
    # move the cursor (a held direction repeats as a held key does), A places the mark, B ends the game as
    # a draw and answers the question.
    mkfifo "$work/pad"
    exec 7<>"$work/pad"
    pad() { echo "$*" >&7; }
    game_input="$work/pad" start_game
    find_window
    sleep 1.2
    for _ in $(seq 30); do
        pad press a
        sleep 0.4
        layout
        shot
        [ "$(rgb 155 105)" = "$white" ] && break
    done
    check "A ends the title" 15 "$(cursor_col)"
    pad press dpright
    sleep 0.3
    shot
    check "the D-pad moves the cursor" 16 "$(cursor_col)"
    # Held for a second: one step, then after half a second about ten a second.
    pad down dpleft
    sleep 1.05
    pad up dpleft
    sleep 0.3
    shot
    col=$(cursor_col)
    moved=$((16 - col))
    if [ "$moved" -ge 4 ] && [ "$moved" -le 9 ]; then
        echo "ok: a held D-pad repeats ($moved cells in a second)"
    else
        fail "a held D-pad moved $moved cells in a second"
    fi
    pad axis leftx 30000
    sleep 0.2
    pad axis leftx 0
    sleep 0.3
    shot
    check "the stick moves the cursor once" $((col + 1)) "$(cursor_col)"
    pad press a
    sleep 0.3
    shot
    m=$(mark_at $((col + 1)) 9)
    if [ "$m" = cross ] || [ "$m" = nought ]; then echo "ok: A places the mark"; else fail "A placed no mark: $m"; fi
    pad press b
    sleep 2.5
    pad press b
    sleep 1.5
    shot
    check "B answers the question: the farewell's text screen, black at its corner" 0,0,0 "$(rgb 315 190)"
    pad press a
    wait_exit 5000
    check "A on the farewell's text screen: exit code" 0 "$rc"
    ;;
pckeys)
    # Keys that give 0 and a scan code go on where any key does: F1 ends the title, Home the line's pulse.
    start_game
    find_window
    to_board F1
    # The first mover takes row 9 from column 15, the other row 10: the ninth Enter completes the line.
    xdotool key --delay 60 $(for _ in 1 2 3 4; do echo Return Down Return Up Right; done) Return
    sleep 1.5
    shot
    check "the won line waits on the board" "$background" "$(rgb 5 100)"
    xdotool key Home
    sleep 2.5
    shot
    if [ "$(rgb 5 100)" != "$background" ]; then echo "ok: Home ended the pulse"; else fail "Home did not end the pulse"; fi
    xdotool key e
    sleep 1.5
    xdotool key F1
    wait_exit 5000
    check "exit code after F1 on the farewell's text screen" 0 "$rc"
    ;;
board)
    TERM=xterm LC_ALL=C.UTF-8 start_game
    find_window
    layout
    check "window size" "960x720" "${WIDTH}x${HEIGHT}"
    to_board
    check "background, left margin" "$background" "$(rgb 5 100)"
    check "background, right margin" "$background" "$(rgb 315 100)"
    check "vertical grid line" "$grid" "$(rgb 10 105)"
    check "horizontal grid line" "$grid" "$(rgb 105 20)"
    check "grid line mid-board" "$grid" "$(rgb 160 155)"
    check "column 16, row 9 before Enter" none "$(mark_at 16 9)"
    xdotool key Right Return
    sleep 0.3
    shot
    m=$(mark_at 16 9)
    case $m in cross | nought) echo "ok: the first mark is a $m" ;; *) fail "no mark at column 16, row 9: $m" ;; esac
    check "column 15, row 9" none "$(mark_at 15 9)"
    quit_game
    check "exit code" 0 "$rc"
    grep -q "Suosi Suomalaista!" "$work/out" || fail "no farewell on standard output"
    # Without colours the cross is in shades, so that the flag still shows it.
    grep -q "^████▒▒███$" "$work/out" || fail "no flag with its cross in the farewell"
    grep -q "^▒▒▒▒▒▒▒▒▒$" "$work/out" || fail "no cross bar in the farewell"
    if grep -q $'\x1b' "$work/out"; then fail "colour escapes in output that is not a terminal"; fi
    ;;

mouse)
    # Real clicks: one on the title ends it, one on cell (20, 3) walks the cursor there and places the mark, in
    # a window of another shape (the picture letterboxed) one on cell (5, 14) the other player's, and at the
    # question one on the "e" ends the match.
    start_game
    find_window
    click_to_board
    check "a click ends the title" "$white" "$(rgb 155 105)"
    # The pointer shows while it moves and hides after two seconds still.
    xdotool mousemove_relative 5 5
    sleep 0.3
    check "the pointer after it moved" shown "$("$helper" pointer)"
    sleep 2.3
    check "the pointer two seconds still" hidden "$("$helper" pointer)"
    first=$(mark_after_click 205 45 20 3)
    case $first in cross | nought) echo "ok: the click put a $first on cell (20, 3)" ;; *) fail "no mark on cell (20, 3): $first" ;; esac
    check "no mark where the cursor started" none "$(mark_at 15 9)"
    xdotool windowsize "$win" 1200 600
    for _ in $(seq 50); do
        layout
        [ "${WIDTH}x${HEIGHT}" = 1200x600 ] && break
        sleep 0.1
    done
    sleep 0.5
    second=$(mark_after_click 55 155 5 14)
    case $second in cross | nought) [ "$second" != "$first" ] && echo "ok: the letterboxed click put a $second on cell (5, 14)" ||
        fail "the same mark twice" ;; *) fail "no mark on cell (5, 14): $second" ;; esac
    xdotool key Escape
    for _ in $(seq 20); do
        sleep 0.5
        kill -0 "$game_pid" 2>/dev/null || break
        click_at 203 174
    done
    wait_exit 5000
    check "the click on the e ends the match: exit code" 0 "$rc"
    ;;

close)
    # The close button ends the game from any wait: the title's retrace loop, the board's key read.
    for phase in title board; do
        start_game
        find_window
        layout
        if [ "$phase" = board ]; then to_board; else sleep 1.5; fi
        "$helper" close "$win"
        wait_exit 2000
        check "close on the $phase: exit code" 0 "$rc"
        [ "$took" -le 500 ] && echo "ok: closed in $took ms" || fail "close on the $phase took $took ms"
    done
    ;;

signal-INT | signal-TERM)
    sig=${case#signal-}
    want=$([ "$sig" = INT ] && echo 130 || echo 143)
    for phase in text title board farewell; do
        if [ "$phase" = farewell ]; then
            # Under a terminal, so that colours are on and their reset can be seen.
            rm -f "$work/pid"
            TERM=xterm LC_ALL=C.UTF-8 script -qfec "echo \$\$ >'$work/pid'; exec '$game'" "$work/typescript" \
                >/dev/null 2>&1 &
            script_pid=$!
            for _ in $(seq 100); do [ -s "$work/pid" ] && break; sleep 0.02; done
            game_pid=$(cat "$work/pid")
        else
            start_game
        fi
        case $phase in
            text) sleep 0.1 ;;
            title) find_window; sleep 1.5 ;;
            board) find_window; layout; to_board ;;
            farewell)
                find_window
                layout
                to_board
                # The farewell stays 300 ms before the exit: the signal goes as soon as it is seen.
                for _ in $(seq 30); do
                    xdotool key Escape 2>/dev/null
                    for _ in $(seq 25); do
                        grep -q "Suosi" "$work/typescript" 2>/dev/null && break 2
                        sleep 0.02
                    done
                done
                ;;
        esac
        kill -"$sig" "$game_pid"
        wait_exit 2000
        if [ "$phase" = farewell ]; then
            wait "$script_pid"
            rc=$?
        fi
        check "SIG$sig in $phase: exit code" "$want" "$rc"
        [ "$took" -le 500 ] && echo "ok: ended in $took ms" || fail "SIG$sig in $phase took $took ms"
    done
    # The farewell was cut short after some coloured text; the terminal must be back to its default colours.
    grep -q $'\x1b\\[9' "$work/typescript" || fail "no colours in the farewell on a terminal"
    last=$(grep -ao $'\x1b\\[[0-9;]*m' "$work/typescript" | tail -1)
    check "last escape on the terminal" $'\x1b[0m' "$last"
    ;;

console)
    # On a terminal: colours, the blocks in UTF-8, the default colours at the end.
    TERM=xterm-256color LC_ALL=C.UTF-8 script -qfec "exec $game" "$work/typescript" >/dev/null 2>&1 &
    game_pid=$!
    find_window
    layout
    to_board
    quit_game
    check "exit code on a terminal" 0 "$rc"
    # Every colour on a black background, so that the farewell reads on a light terminal too.
    grep -q $'\x1b\\[97;40mViivaruutu 2' "$work/typescript" || fail "no white on black in the farewell"
    grep -q $'\x1b\\[37;40mKiva' "$work/typescript" || fail "no light grey on black in the farewell"
    grep -q $'\x1b\\[94;40mSuosi' "$work/typescript" || fail "no light blue on black in the farewell"
    if grep -aq $'\x1b\\[[0-9]*m[^\x1b]*[A-Za-z]' "$work/typescript"; then fail "text without the black background"; fi
    grep -q "█" "$work/typescript" || fail "no block characters in UTF-8"
    last=$(grep -ao $'\x1b\\[[0-9;]*m' "$work/typescript" | tail -1)
    check "last escape" $'\x1b[0m' "$last"
    # A dumb terminal in the C locale: no escapes, blocks as "#" and the cross's as "+".
    TERM=dumb LC_ALL=C script -qfec "exec $game" "$work/typescript" >/dev/null 2>&1 &
    game_pid=$!
    find_window
    layout
    to_board
    quit_game
    check "exit code on a dumb terminal" 0 "$rc"
    if grep -q $'\x1b\\[' "$work/typescript"; then fail "escapes on a dumb terminal"; fi
    grep -q "####++###" "$work/typescript" || fail "no flag of '#' with a '+' cross in the C locale"
    grep -q "+++++++++" "$work/typescript" || fail "no cross bar of '+' in the C locale"
    ;;

stdout)
    # A reader that is gone before the farewell, and no standard output at all: the exit code stays 0.
    for how in pipe closed; do
        if [ "$how" = pipe ]; then
            bash -c 'exec "$0" | true; exit "${PIPESTATUS[0]}"' "$game" 2>"$work/err" &
        else
            bash -c 'exec "$0" >&-' "$game" 2>"$work/err" &
        fi
        game_pid=$!
        find_window
        layout
        to_board
        quit_game
        check "exit code with $how standard output" 0 "$rc"
    done
    ;;

fullscreen)
    start_game
    find_window
    layout
    to_board
    # Alt+Enter and F11 switch fullscreen and never reach the game: no mark appears.
    xdotool key alt+Return
    sleep 0.6
    layout
    check "fullscreen size" "1280x1024" "${WIDTH}x${HEIGHT}"
    shot
    cp "$work/shot.png" "$work/fullscreen.png"
    check "black border above the picture" "0,0,0" "$(screen_rgb 640 10)"
    check "fullscreen background" "$background" "$(rgb 5 100)"
    check "fullscreen grid" "$grid" "$(rgb 10 105)"
    check "no mark after Alt+Enter" none "$(mark_at 15 9)"
    xdotool key F11
    sleep 0.6
    layout
    check "window size after F11" "960x720" "${WIDTH}x${HEIGHT}"
    shot
    check "no mark after F11" none "$(mark_at 15 9)"
    # The keypad's arrows and Enter.
    xdotool key KP_Left KP_Enter
    sleep 0.3
    shot
    m=$(mark_at 14 9)
    case $m in cross | nought) echo "ok: keypad mark, a $m" ;; *) fail "no mark from the keypad at column 14: $m" ;; esac
    # Resized, the picture keeps its shape, with black borders at the sides.
    xdotool windowsize "$win" 1000 600
    sleep 0.6
    layout
    shot
    check "resized to" "1000x600" "${WIDTH}x${HEIGHT}"
    check "picture width at 600 high" 800 "$pw"
    check "black border beside the picture" "0,0,0" "$(screen_rgb $((X + 50)) $((Y + 300)))"
    check "resized background" "$background" "$(rgb 5 100)"
    check "resized grid" "$grid" "$(rgb 10 105)"
    check "resized mark" "$m" "$(mark_at 14 9)"
    quit_game
    check "exit code" 0 "$rc"
    ;;

focus)
    start_game
    find_window
    layout
    to_board
    # A held arrow repeats; once the window loses the focus, nothing more moves, and nothing is stuck when
    # the focus comes back after the key was let go elsewhere.
    xdotool keydown Right
    sleep 0.9
    "$helper" unfocus
    sleep 0.2
    shot
    cp "$work/shot.png" "$work/a.png"
    col=$(cursor_col)
    case $col in
        0 | 15 | 16) fail "no repeat: cursor at column $col" ;;
        *) echo "ok: the held key repeated, cursor at column $col" ;;
    esac
    sleep 0.7
    shot
    check "pixels changed after focus loss" 0 "$(compare -metric AE "$work/a.png" "$work/shot.png" null: 2>&1)"
    xdotool keyup Right
    "$helper" focus "$win"
    sleep 0.7
    shot
    check "pixels changed after focus returned" 0 "$(compare -metric AE "$work/a.png" "$work/shot.png" null: 2>&1)"
    # Typed-ahead keys wait in order: three steps left and a mark, typed faster than the game reads them.
    xdotool key --delay 1 Left Left Left Return
    sleep 0.4
    shot
    target=$(((col + 26) % 30 + 1))  # three columns left, wrapping at the edge
    m=$(mark_at "$target" 9)
    case $m in cross | nought) echo "ok: typed-ahead keys in order" ;; *) fail "no mark at column $target: $m" ;; esac
    quit_game
    check "exit code" 0 "$rc"
    ;;

computer)
    # The computer plays the noughts: after the person's cross it walks to its cell and enters a nought by
    # itself. Whoever moves first, the person's "Up Up Enter" is tried until a cross lands (keys typed in the
    # computer's turn are turned away); then a nought follows with no key for it.
    start_game "$game" --computer 2 --level 1
    find_window
    # Past the title: the board is known by its background and grid here, since the computer may walk the
    # cursor away from the middle at once.
    sleep 1.2
    for _ in $(seq 30); do
        xdotool key period
        sleep 0.4
        layout
        shot
        [ "$(rgb 5 100)" = "$background" ] && [ "$(rgb 10 105)" = "$grid" ] && break
    done
    sleep 0.6  # the rest of the fade-in
    red_low=999999 green_low=999999 crossed=0 nought=0
    for i in $(seq 40); do
        [ $((i % 6)) -eq 1 ] && [ "$crossed" -eq 0 ] && xdotool key Up Up Return
        sleep 0.3
        shot
        reds=$(colour_pixels "$red") greens=$(colour_pixels "$green")
        [ "$reds" -lt "$red_low" ] && red_low=$reds
        [ "$greens" -lt "$green_low" ] && green_low=$greens
        # A mark is 25 or more game pixels, each about 3 x 3.6 screen pixels.
        [ $((reds - red_low)) -ge 200 ] && crossed=1
        [ "$crossed" -eq 1 ] && [ $((greens - green_low)) -ge 200 ] && { nought=1; break; }
    done
    echo "red $red_low -> $reds, green $green_low -> $greens screen pixels"
    check "the person's cross" 1 "$crossed"
    check "the computer's nought, with no key for it" 1 "$nought"
    quit_game
    check "exit code" 0 "$rc"
    ;;

farewell)
    # Esc Esc from the board: the window shows the PC's text screen with the farewell, and stays on it.
    TERM=xterm-256color LC_ALL=C.UTF-8 start_game
    find_window
    layout
    to_board
    quit_game_to_text
    sleep 1
    shot
    kill -0 "$game_pid" 2>/dev/null && echo "ok: the window stays on the text screen" || fail "the game ended at once"
    blue=85,85,255
    check "flag, white corner" "$white" "$(cell 0 10)"
    check "flag, upright of the cross" "$blue" "$(cell 4 10)"
    check "flag, upright, second column" "$blue" "$(cell 5 12)"
    check "flag, bar of the cross" "$blue" "$(cell 0 11)"
    check "flag, white corner, bottom right" "$white" "$(cell 8 12)"
    check "below the flag" "0,0,0" "$(cell 0 13)"
    check "beside the flag" "0,0,0" "$(cell 9 11)"
    # The lines of text in their colours: "Viivaruutu 2" (row 1) white and "Kiva kaksinpeli." (row 3) light
    # grey on black: only greys in their cells, as bright as the colour at most, and partly lit.
    text_row() {  # text_row ROW CELLS: "coloured brightest mean" of the first CELLS cells of ROW
        convert "$work/shot.png" -crop "$(($2 * pw * 9 / 720))x$((ph * 16 / 400))+$((px))+$((py + $1 * ph * 16 / 400))" \
            +repage "$work/cells.png"
        echo "$(convert "$work/cells.png" -fx "abs(r-g)+abs(g-b)" -format "%[fx:maxima]" info:)" \
            "$(convert "$work/cells.png" -format "%[fx:maxima] %[fx:mean]" info:)"
    }
    read -r coloured brightest mean <<<"$(text_row 1 12)"
    awk -v c="$coloured" -v b="$brightest" -v m="$mean" 'BEGIN { exit !(c == 0 && b == 1 && m > 0.1 && m < 0.6) }' &&
        echo "ok: \"Viivaruutu 2\" in white" || fail "row 1 is not white text on black ($coloured $brightest $mean)"
    read -r coloured brightest mean <<<"$(text_row 3 16)"
    awk -v c="$coloured" -v b="$brightest" -v m="$mean" 'BEGIN { exit !(c == 0 && b > 0.66 && b < 0.67 && m > 0.1) }' &&
        echo "ok: \"Kiva kaksinpeli.\" in light grey" || fail "row 3 is not light grey text ($coloured $brightest $mean)"
    # A key ends the program with exit code 0.
    xdotool key space
    wait_exit 2000
    check "exit code after a key on the text screen" 0 "$rc"
    grep -q "Suosi Suomalaista!" "$work/out" || fail "no farewell on standard output"
    # Without a key the text screen goes after 10 seconds, the close button ends it at once.
    for how in time close; do
        start_game
        find_window
        layout
        to_board
        quit_game_to_text
        if [ "$how" = close ]; then
            "$helper" close "$win"
            wait_exit 2000
            check "close on the text screen: exit code" 0 "$rc"
            [ "$took" -le 500 ] && echo "ok: closed in $took ms" || fail "close on the text screen took $took ms"
        else
            wait_exit 12000
            check "the text screen's end: exit code" 0 "$rc"
            [ "$took" -ge 8000 ] && echo "ok: the text screen stayed $took ms" || fail "the text screen went after $took ms"
        fi
    done
    ;;

english)
    # The game in English: at "Play again? Y/n" the Finnish E and K answer nothing, Y plays again and N ends
    # the match; the farewell is English.
    TERM=xterm LC_ALL=C.UTF-8 start_game "$game" --language en
    find_window
    layout
    to_board
    board_shown() { layout; shot; [ "$(rgb 155 105)" = "$white" ]; }
    xdotool key Escape
    sleep 3
    xdotool key e k
    sleep 1
    shot
    kill -0 "$game_pid" 2>/dev/null && [ "$(cell 0 10)" != "$white" ] && ! board_shown &&
        echo "ok: E and K leave the question waiting" || fail "E or K answered the English question"
    xdotool key y
    for _ in $(seq 25); do board_shown && break; sleep 0.2; done
    board_shown && echo "ok: Y plays again" || fail "no new game after Y"
    xdotool key Escape
    sleep 3
    xdotool key n
    for _ in $(seq 25); do layout; shot; [ "$(cell 0 10)" = "$white" ] && break; sleep 0.2; done
    check "the flag after N" "$white" "$(cell 0 10)"
    sleep 1
    xdotool key space
    wait_exit 5000
    check "exit code" 0 "$rc"
    grep -q "^A fine game for two\.$" "$work/out" && grep -q "^Buy Finnish!$" "$work/out" &&
        echo "ok: the farewell in English" || fail "no English farewell: $(cat "$work/out")"
    ;;

edges)
    # The title as the tools read it, under a UTF-8 locale; a window destroyed from outside ends the game in one
    # line and exit code 1.
    LC_ALL=C.UTF-8 start_game
    find_window
    found=$(timeout 10 xdotool search --sync --name "^Viivaruutu 2$" 2>/dev/null | head -1)
    check "xdotool search --name finds the window" "$win" "$found"
    check "WM_NAME as a plain string" 'WM_NAME(STRING) = "Viivaruutu 2"' "$(xprop -id "$win" WM_NAME)"
    to_board
    xdotool windowclose "$win"
    wait_exit 3000
    check "destroyed from outside: exit code" 1 "$rc"
    check "destroyed from outside: lines on stderr" 1 "$(wc -l <"$work/err")"
    echo "stderr: $(cat "$work/err")"
    grep -q "X Error" "$work/err" && fail "Xlib's error dump on stderr"
    ;;

remember)
    # The window's size and place come back at the next start; --window sets the size, the configuration file
    # too, and the command line wins over the file; a broken state file is one warning and a new window. The
    # manual names the files the game keeps.
    start_game
    find_window
    xdotool windowsize "$win" 700 560
    sleep 0.5
    xdotool windowmove "$win" 120 90
    sleep 0.5
    layout
    inside="$X,$Y"
    kill -TERM "$game_pid"
    wait_exit 2000
    echo "state: $(tr '\n' ' ' <"$XDG_STATE_HOME/viivaruutu/window")"
    start_game
    find_window
    sleep 0.5
    layout
    check "remembered size" "700x560" "${WIDTH}x${HEIGHT}"
    check "remembered place" "$inside" "$X,$Y"
    kill -TERM "$game_pid"
    wait_exit 2000
    mkdir -p "$XDG_CONFIG_HOME/viivaruutu"
    printf '# a size of my own\nwindow = 800x600\n' >"$XDG_CONFIG_HOME/viivaruutu/viivaruutu.conf"
    start_game
    find_window
    sleep 0.5
    layout
    check "size from the configuration file" "800x600" "${WIDTH}x${HEIGHT}"
    kill -TERM "$game_pid"
    wait_exit 2000
    start_game "$game" --window 640x480
    find_window
    sleep 0.5
    layout
    check "size from the command line over the file" "640x480" "${WIDTH}x${HEIGHT}"
    kill -TERM "$game_pid"
    wait_exit 2000
    # Broken files: one warning each, naming the file (and the line), and the defaults.
    printf 'window = 800x600\nfullscreen = maybe\n' >"$XDG_CONFIG_HOME/viivaruutu/viivaruutu.conf"
    printf 'width = wide\n' >"$XDG_STATE_HOME/viivaruutu/window"
    cp "$XDG_CONFIG_HOME/viivaruutu/viivaruutu.conf" "$work/conf.before"
    start_game
    find_window
    sleep 0.5
    layout
    check "default size after broken files" "960x720" "${WIDTH}x${HEIGHT}"
    grep -q "viivaruutu.conf line 2: fullscreen" "$work/err" || fail "no warning naming the configuration file's line"
    grep -q "viivaruutu/window line 1" "$work/err" || fail "no warning naming the state file's line"
    check "warnings" 2 "$(wc -l <"$work/err")"
    echo "warnings: $(cat "$work/err")"
    kill -TERM "$game_pid"
    wait_exit 2000
    cmp -s "$work/conf.before" "$XDG_CONFIG_HOME/viivaruutu/viivaruutu.conf" || fail "the configuration file was rewritten"
    ls "$XDG_STATE_HOME/viivaruutu" | grep -v '^window$' && fail "a temporary file was left"
    grep -q "^width = 960$" "$XDG_STATE_HOME/viivaruutu/window" || fail "the state file was not written anew"
    # The files the game keeps are the manual's: each is named under FILES.
    manual=$(dirname "$0")/../../docs/man/viivaruutu.6.scd
    for dir in XDG_STATE_HOME XDG_CONFIG_HOME; do
        while read -r file; do
            grep -qF "_\$$dir/$file" "$manual" && echo "ok: the manual names \$$dir/$file" || fail "the manual does not name \$$dir/$file"
        done < <(cd "${!dir}" && find . -type f | sed 's|^\./||')
    done
    ;;

remember-toggled)
    # Under a window manager that frames the window, runs that switch fullscreen on and off (F11 sent to the
    # focused window, as a player presses it) reopen where the window was closed, run after run; a run that
    # ends in fullscreen reopens in fullscreen, and F11 there gives back the window's place.
    state=$XDG_STATE_HOME/viivaruutu/window
    place() { grep -E '^(x|y|width|height|fullscreen) ' "$state" | tr '\n' ' '; }
    # run_with KEYS...: a run with these keys pressed once the window stands, each given time to act; sets
    # inside (the window's inside on the screen as it opened) and size.
    run_with() {
        start_game
        find_window
        sleep 1.5
        layout
        inside="$X,$Y"
        size="${WIDTH}x${HEIGHT}"
        for key in "$@"; do
            xdotool key "$key"
            sleep 0.6
        done
        kill -TERM "$game_pid"
        wait_exit 2000
    }
    run_with
    first=$inside
    first_state=$(place)
    echo "first run: inside at $first; state: $first_state"
    for run in 1 2 3; do
        run_with F11 F11
        check "run $run with F11 twice: opened at" "$first" "$inside"
        check "run $run with F11 twice: state" "$first_state" "$(place)"
    done
    run_with alt+Return
    check "a run left in fullscreen: state" "${first_state/fullscreen = no/fullscreen = yes}" "$(place)"
    run_with F11
    check "opened in fullscreen" 1280x1024 "$size"
    check "F11 gave back the place: state" "$first_state" "$(place)"
    run_with
    check "the next run opened at" "$first" "$inside"
    ;;

nowm-fullscreen)
    # Without a window manager, F11 and Alt+Enter still give a fullscreen picture, and back.
    start_game
    find_window
    xdotool mousemove 640 512
    layout
    to_board
    xdotool key F11
    sleep 0.6
    layout
    check "fullscreen without a window manager" "1280x1024+0+0" "${WIDTH}x${HEIGHT}+${X}+${Y}"
    shot
    check "fullscreen background" "$background" "$(rgb 5 100)"
    check "fullscreen grid" "$grid" "$(rgb 10 105)"
    xdotool key alt+Return
    sleep 0.6
    layout
    check "back to the window" "960x720" "${WIDTH}x${HEIGHT}"
    quit_game
    check "exit code" 0 "$rc"
    ;;

record)
    # A won game played with real keys and recorded; the headless runner and the window replay it to the
    # same end. The farewell's lines of text are compared: the window writes its flag for a plain file, the
    # runner for a colour terminal.
    runner=$(dirname "$game")/viivaruutu-headless
    plain() { sed 's/\x1b\[[0-9;]*m//g' "$1" | grep '[A-Za-z]'; }
    # Once the farewell is written, a key ends its text screen.
    end_farewell() {
        for _ in $(seq 300); do grep -q "Suosi Suomalaista" "$work/out" && break; sleep 0.1; done
        sleep 0.5
        xdotool key space
        wait_exit 5000
    }
    start_game "$game" --record "$work/match.keys"
    find_window
    layout
    to_board
    wins="Return Down Return Up Right Return Down Return Up Right Return Down Return Up Right Return Down Return Up Right Return"
    for key in $wins; do
        xdotool key "$key"
        sleep 0.12
    done
    sleep 1.5
    xdotool key x      # past the pulsing line
    sleep 2.5
    xdotool key Escape # at the question: the match ends
    end_farewell
    check "exit code of the recorded match" 0 "$rc"
    plain "$work/out" >"$work/window-farewell"
    head -1 "$work/match.keys" | grep -Eq '^time:[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{2}$' || fail "the recording does not start with the time of day"
    # Every key once, in order, each after the wait before it (the title's keys are periods).
    keys=$(grep -v '^time:' "$work/match.keys" | sed 's/^wait:[0-9]* //' | grep -v '^\.$' | tr '\n' ' ')
    check "the keys recorded" "$(echo "$wins" | sed 's/Return/Enter/g') x Esc " "$keys"
    grep -v '^time:' "$work/match.keys" | grep -qvE '^wait:[0-9]+ ' && fail "a step without its wait: $(cat "$work/match.keys")"

    "$runner" --keys-file "$work/match.keys" >"$work/replay-out" 2>"$work/replay-err"
    check "exit code of the headless replay" 0 "$?"
    plain "$work/replay-out" >"$work/replay-farewell"
    cmp -s "$work/window-farewell" "$work/replay-farewell" || fail "the headless replay's farewell differs: $(cat "$work/replay-err")"
    grep -q "Kiva kaksinpeli" "$work/window-farewell" || fail "no farewell from the window"

    # In the window at real speed, the keyboard idle: the same end.
    start_game "$game" --play "$work/match.keys"
    find_window
    end_farewell
    check "exit code of the window's replay" 0 "$rc"
    plain "$work/out" >"$work/play-farewell"
    cmp -s "$work/window-farewell" "$work/play-farewell" || fail "the window's replay's farewell differs: $(cat "$work/err")"

    # A key during a replay ends it; a recording that runs out stops cleanly; an unreadable one is refused.
    start_game "$game" --play "$work/match.keys"
    find_window
    sleep 1
    xdotool key space
    wait_exit 5000
    check "exit code after a key during the replay" 0 "$rc"
    head -3 "$work/match.keys" >"$work/short.keys"
    start_game "$game" --play "$work/short.keys"
    wait_exit 20000
    check "exit code of a replay that runs out" 3 "$rc"
    check "its message" "viivaruutu: the recording ends here" "$(cat "$work/err")"
    echo "Up Sideways" >"$work/bad.keys"
    start_game "$game" --play "$work/bad.keys"
    wait_exit 5000
    check "exit code of a bad recording" 2 "$rc"
    check "its message" "viivaruutu: bad token in key script: Sideways (not a key name, a character, key:SCAN,CHAR, wait:N, click:X,Y or time:HH:MM:SS.hh)" "$(cat "$work/err")"
    ;;

record-any-key)
    # A match recorded with whatever keys come to hand: Space on the title (as often as it takes), keys of the
    # keypad, Ctrl and Shift, and keys no name types, in a won game and a second one ended at once. Every key is
    # in the recording with a token of its own, and the runner and the window's replay show the same boards
    # and results as the window did: F12's pictures against the runner's shot before the step that followed.
    runner=$(dirname "$game")/viivaruutu-headless
    mkdir -p "$work/home"
    pictures=$work/home/Pictures/Viivaruutu
    # The tokens xdotool's keys are written as.
    token_of() {
        case $1 in
            space | shift+space) echo Space ;;
            Return | KP_Enter) echo Enter ;;
            ctrl+Return) echo Ctrl+Enter ;;
            Escape) echo Esc ;;
            KP_Up) echo Up ;;
            KP_Right) echo Right ;;
            bracketleft) echo key:26,91 ;;     # [ and ] are a group's brackets
            KP_Multiply) echo key:55,42 ;;     # the keypad's *, not the 8 key's
            KP_Begin) echo key:76,0 ;;         # the keypad's 5 without Num Lock
            *) echo "$1" ;;
        esac
    }
    typed=()
    press() {  # press KEY...: each key, as a player types
        local key
        for key in "$@"; do
            xdotool key "$key"
            typed+=("$(token_of "$key")")
            sleep 0.15
        done
    }
    # The pictures saved so far, in order (the game says each one's name).
    saved_pictures() { sed -n 's/^viivaruutu: saved //p' "$work/err"; }
    # A picture's exact colours, and only the colours of the text of the results and the board (white,
    # player 1's red and player 2's green): the results screen's stripes turn with every frame.
    exact() { convert "$1" rgb:- | md5sum | cut -c1-32; }
    text_only() {
        convert "$1" \( +clone -fill black +opaque "rgb($white)" \) \( -clone 0 -fill black +opaque "rgb($red)" \) \
            \( -clone 0 -fill black +opaque "rgb($green)" \) -delete 0 -append rgb:- | md5sum | cut -c1-32
    }

    HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_PICTURES_DIR= start_game "$game" --record "$work/any.keys"
    find_window
    layout
    sleep 1.2
    # Space until the board is there; each Space is a key of the match.
    for _ in $(seq 30); do
        press space
        sleep 0.25
        layout
        shot
        [ "$(rgb 155 105)" = "$white" ] && break
    done
    check "Space ends the title" "$white" "$(rgb 155 105)"
    # The first game: four marks each, keys that do nothing on the board, then the fifth cross in a row.
    press Return Down Return Up Right Return Down Return Up Right Return Down Return Up Right Return Down Return Up Right
    press bracketleft KP_Multiply KP_Begin ctrl+Return shift+space
    sleep 1.5
    xdotool key F12  # the board before the winning key
    sleep 1
    press Return
    sleep 1.5
    press x  # past the pulsing line
    sleep 3
    xdotool key F12  # the results and the question
    sleep 0.5
    press Return  # another game
    sleep 2
    # The second game on the keypad, with the first game's score on the board; Esc ends it unfinished.
    press KP_Up KP_Enter KP_Right KP_Enter KP_Begin KP_Multiply
    sleep 1.5
    xdotool key F12
    sleep 1
    press Escape
    sleep 3
    xdotool key F12
    sleep 0.5
    press Escape  # at the question: the match ends
    # The farewell's text screen ends with a key of its own, after the match.
    for _ in $(seq 100); do grep -q "Suosi Suomalaista" "$work/out" && break; sleep 0.1; done
    sleep 0.5
    xdotool key space
    wait_exit 5000
    check "exit code of the recorded match" 0 "$rc"
    grep -q "left out" "$work/err" && fail "a key is left out of the recording: $(cat "$work/err")"
    mapfile -t window < <(saved_pictures)
    check "pictures saved while recording" 4 "${#window[@]}"

    # The recording: every key once, in order, a token a line, each after its wait (the runner's shot of step N
    # is the picture before line N is typed).
    grep -v '^time:' "$work/any.keys" >"$work/steps"
    check "the keys recorded" "${typed[*]}" "$(sed 's/^wait:[0-9]* //' "$work/steps" | tr '\n' ' ' | sed 's/ $//')"
    grep -qvE '^wait:[0-9]+ [^ []+$' "$work/steps" && fail "a line that is not one wait and one key: $(grep -vE '^wait:[0-9]+ [^ []+$' "$work/steps")"
    check "the first key" Space "$(head -1 "$work/steps" | cut -d' ' -f2)"
    line_of() { grep -n " $1\$" "$work/steps" | sed -n "${2}p" | cut -d: -f1; }
    x_line=$(line_of x 1)
    steps=("$((x_line - 1))" "$((x_line + 1))" "$(line_of Esc 1)" "$(line_of Esc 2)")

    "$runner" --keys-file "$work/any.keys" --shots "$work/shots" >/dev/null 2>"$work/replay-err"
    check "exit code of the headless replay" 0 "$?"
    runner_shot() { printf '%s/%04d.png' "$work/shots" "$1"; }
    what=("the won game's board before its last key" "its results" "the second game's board with the score" "the match's results")
    want=()
    for i in 0 1 2 3; do
        if [ $((i % 2)) -eq 0 ]; then same=exact; else same=text_only; fi
        want+=("$same $($same "${window[$i]}")")
        check "${what[$i]}: the runner's shot $(basename "$(runner_shot "${steps[$i]}")") against the window's" \
            "${want[$i]}" "$same $($same "$(runner_shot "${steps[$i]}")")"
    done

    # The window's replay at real speed, F12 pressed all along: each picture of the recorded match is among its own.
    rm -rf "$pictures"
    HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_PICTURES_DIR= start_game "$game" --play "$work/any.keys"
    find_window
    while kill -0 "$game_pid" 2>/dev/null && ! grep -q "Suosi Suomalaista" "$work/out"; do
        xdotool key F12 2>/dev/null
        sleep 0.4
    done
    sleep 0.5
    xdotool key space
    wait_exit 5000
    check "exit code of the window's replay" 0 "$rc"
    mapfile -t played < <(saved_pictures)
    echo "pictures saved during the replay: ${#played[@]}"
    declare -A seen=()
    for picture in "${played[@]}"; do
        seen["exact $(exact "$picture")"]=1
        seen["text_only $(text_only "$picture")"]=1
    done
    for i in 0 1 2 3; do
        [ -n "${seen["${want[$i]}"]:-}" ] && echo "ok: ${what[$i]} in the window's replay" ||
            fail "${what[$i]}: not in the window's replay"
    done
    ;;

screenshot)
    # F12 saves the picture as the headless runner draws the same moment (the match recorded and replayed
    # there), Shift+F12 the window's picture; neither reaches the game. Pictures go to ~/Pictures/Viivaruutu.
    runner=$(dirname "$game")/viivaruutu-headless
    mkdir -p "$work/home"
    HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_PICTURES_DIR= start_game "$game" --record "$work/match.keys"
    find_window
    layout
    to_board
    xdotool key Right Return
    sleep 0.6
    xdotool key F12
    sleep 0.3
    xdotool key shift+F12
    sleep 0.3
    xdotool key Escape
    sleep 2.5
    xdotool key Escape
    for _ in $(seq 100); do grep -q "Suosi Suomalaista" "$work/out" && break; sleep 0.1; done
    xdotool key space
    wait_exit 5000
    check "exit code" 0 "$rc"
    mapfile -t saved < <(sed -n 's/^viivaruutu: saved //p' "$work/err")
    check "pictures saved" 2 "${#saved[@]}"
    case ${saved[0]:-} in "$work/home/Pictures/Viivaruutu/viivaruutu-"*.png) echo "ok: named by date and time" ;; *) fail "saved as ${saved[0]:-nothing}" ;; esac
    [ "${saved[0]:-}" != "${saved[1]:-}" ] || fail "the second picture took the first one's name"
    check "F12's picture" 320x200 "$(identify -format '%wx%h' "${saved[0]}" 2>&1)"
    check "Shift+F12's picture" "${pw}x${ph}" "$(identify -format '%wx%h' "${saved[1]}" 2>&1)"
    check "the window's picture, the board's background" "$background" \
        "$(convert "${saved[1]}" -format "%[fx:int(255*p{10,$((ph / 2))}.r+.5)],%[fx:int(255*p{10,$((ph / 2))}.g+.5)],%[fx:int(255*p{10,$((ph / 2))}.b+.5)]" info:)"
    # The runner's shot just before the first Esc is the board F12 saw: the step's number is its line's.
    step=$(grep -v '^time:' "$work/match.keys" | grep -n ' Esc$' | head -1 | cut -d: -f1)
    "$runner" --keys-file "$work/match.keys" --shots "$work/shots" >/dev/null 2>&1
    check "exit code of the replay" 0 "$?"
    shot_file=$(printf '%s/%04d.png' "$work/shots" "$step")
    check "pixels differing from the runner's shot" 0 "$(compare -metric AE "${saved[0]}" "$shot_file" null: 2>&1)"
    grep -q 'F12' "$work/match.keys" && fail "F12 reached the game"
    ;;

online)
    # A match made in the window and joined by the headless runner through a server on a loopback port. The
    # runner's seat moves first (the server's clock at noon) and takes row 9; the window answers each of its
    # four marks with real keys in row 10. Then the runner is killed: the window's title and stderr say the
    # other player is away; a runner started again with the same link has no seat token and is turned away
    # with the reason, the seat kept for its player; once the rejoin time is over the title says the other
    # left, and the window's Esc ends the game as a draw and then the match: it exits 0.
    start_match 12:00:00.00 --rejoin-time 3
    wait_title "* - odotetaan toista pelaajaa" && echo "ok: waiting for the other player: $(title)"
    # The runner places its four marks, each once the window's is down, and then only waits (it is killed
    # long before its end). The title takes either player's key: the runner's own period ends it if the
    # window's has not, so that its Enter waits for the board whatever the load.
    runner_to_board "wait:1500 . Enter Up Right Enter Up Right Enter Up Right Enter wait:60000"
    # Each of the window's turns, once the runner's mark is on the board: Down and Enter put a cross below it.
    for k in 0 1 2 3; do
        row_mark "the runner's" nought "$k" 9 50
        xdotool key Down Return
        row_mark "the window's" cross "$k" 10 25
        [ "$failures" -eq 0 ] || break
    done
    # The runner drops out without a word: its seat is kept, and the window says the other is away.
    kill -KILL "$runner_pid"
    wait "$runner_pid" 2>/dev/null
    wait_log "event=seat_away room=[^ ]* seat=2"
    wait_title "Viivaruutu 2 - huone ${room:0:8} - toinen pelaaja on poissa" && echo "ok: the title tells the other is away: $(title)"
    check "the window's stderr says the other is away" 1 "$(grep -cx "viivaruutu: the other player is away" "$work/err")"
    # The link alone does not give the seat back.
    timeout 60 "$runner" --online "$link" --keys "wait:300" >"$work/runner-out" 2>"$work/runner-err"
    check "the runner without the seat's token: its exit code" 1 "$?"
    grep -q "the seat is kept for its player" "$work/runner-err" || fail "the runner was not told why: $(cat "$work/runner-err")"
    wait_log 'event=seat_refused room=[^ ]* peer=127.0.0.1 reason="the seat is kept for its player"'
    wait_log "event=seat_left room=[^ ]* seat=2"
    wait_title "Viivaruutu 2 - huone ${room:0:8} - toinen pelaaja lähti" && echo "ok: the title tells the other left: $(title)"
    end_online
    ;;

online-mouse)
    # The mouse in the online window plays as at one keyboard: a click on the title ends it, a click on a cell
    # in the window's turn walks the cursor there and places its cross, and one in the other player's turn
    # places nothing. The window's seat moves first with the server's clock at 12:00:00.01; the runner only
    # waits.
    start_match 12:00:00.01
    "$runner" --online "$link" --keys "wait:60000" >"$work/runner-out" 2>"$work/runner-err" &
    runner_pid=$!
    wait_title "Viivaruutu 2 - huone ${room:0:8}" && echo "ok: the runner joined"
    click_to_board || fail "the click on the title did not end it"
    cp "$work/shot.png" "$work/board.png"
    first=$(mark_after_click 205 45 20 3)
    check "the window's click on cell (20, 3)" cross "$first"
    check "no mark where the cursor started" none "$(mark_at 15 9)"
    click_at 55 155
    sleep 1.5
    shot
    check "a click in the other player's turn, on cell (5, 14)" none "$(mark_at 5 14)"
    check "the cross stays" cross "$(mark_at 20 3)"
    end_online
    wait "$runner_pid"
    check "the runner's exit code" 0 "$?"
    ;;

online-reconnect)
    # The window makes a match through a proxy that cuts its connection when told and keeps the network down
    # for 1.5 s; the runner joins the server itself, moves first and takes row 9, the window answers in row
    # 10. The link is on the clipboard; the strip below the picture says the seat, the room and the other
    # player, in fullscreen too, and F12's picture is the game's 320 x 200 without it. Mid-match the proxy
    # cuts the window off: the strip and the title say it is reconnecting, the keys typed meanwhile place the
    # window's mark once it is back in its seat by itself, and the runner's fifth mark ends the game.
    if ! command -v xclip >/dev/null; then
        echo "skipped: xclip is not installed"
        exit 77
    fi
    proxy=$(dirname "$game")/cut-proxy
    mkdir -p "$work/pictures"
    export XDG_PICTURES_DIR=$work/pictures
    start_match 12:00:00.00
    check "the link on the clipboard" "http://$via/?room=$room" "$(timeout 5 xclip -o -selection clipboard 2>&1)"
    runner_to_board "wait:1500 . Enter Up Right Enter Up Right Enter Up Right Enter Up Right Enter wait:6000"
    # The strip: added to the window, which keeps its picture's size; its slate across the window's bottom
    # rows, light text on it, and the picture above.
    check "the window's size with the strip" 960x740 "${WIDTH}x$((HEIGHT + strip))"
    strip_rgb() { screen_rgb $((X + $1)) $((Y + HEIGHT + $2)); }
    cp "$work/shot.png" "$work/strip.png"
    check "the strip's slate at its bottom left" "32,32,48" "$(strip_rgb 2 $((strip - 1)))"
    check "the strip's slate at its top right" "32,32,48" "$(strip_rgb $((WIDTH - 2)) 0)"
    check "the picture's bottom row above the strip, the board's background" "$background" "$(strip_rgb 5 -1)"
    convert "$work/shot.png" -crop "${WIDTH}x${strip}+${X}+$((Y + HEIGHT))" +repage "$work/strip-only.png"
    text_pixels=$(convert "$work/strip-only.png" -fill black +opaque "rgb(224,224,224)" -fill white -opaque "rgb(224,224,224)" -format "%[fx:int(mean*w*h+.5)]" info:)
    [ "$text_pixels" -gt 300 ] && echo "ok: the strip's text, $text_pixels pixels" || fail "no text in the strip: $text_pixels pixels"
    xdotool key F12
    sleep 0.5
    shot_file=$(sed -n 's/^viivaruutu: saved //p' "$work/err" | head -1)
    check "F12's picture online" 320x200 "$(identify -format '%wx%h' "$shot_file" 2>&1)"
    xdotool key F11
    sleep 0.8
    eval "$(xwininfo -id "$win" | awk '/^ *Width:/ {print "FW=" $2} /^ *Height:/ {print "FH=" $2}')"
    shot
    cp "$work/shot.png" "$work/strip-fullscreen.png"
    check "fullscreen size online" 1280x1024 "${FW}x${FH}"
    check "the strip in fullscreen" "32,32,48" "$(screen_rgb 2 1023)"
    check "the strip's top row in fullscreen" "32,32,48" "$(screen_rgb 2 $((1024 - strip)))"
    check "the picture's black border above the strip" "0,0,0" "$(screen_rgb 2 $((1023 - strip)))"
    xdotool key F11
    sleep 0.8
    layout
    for k in 0 1 2 3; do
        row_mark "the runner's" nought "$k" 9 50
        if [ "$k" = 2 ]; then
            # Cut off with the window to move: it says so, and its keys wait for the seat.
            kill -USR1 "$proxy_pid"
            wait_title "* - yhdistetään uudelleen…" && echo "ok: the title says it reconnects: $(title)"
            shot
            cp "$work/shot.png" "$work/strip-reconnecting.png"
            xdotool key Down Return
            wait_title "Viivaruutu 2 - huone ${room:0:8}" && echo "ok: back: $(title)"
        else
            xdotool key Down Return
        fi
        row_mark "the window's" cross "$k" 10 25
        [ "$failures" -eq 0 ] || break
    done
    check "the window's stderr says it reconnects" 1 "$(grep -c "^viivaruutu: connection lost (.*), reconnecting$" "$work/err")"
    wait_log "event=seat_back room=[^ ]* seat=1"
    check "the proxy's cut" 1 "$(grep -c "cut 1 connection(s) when told" "$work/proxy-err")"
    wait "$runner_pid"
    check "the runner's exit code" 0 "$?"
    grep -q "event=seat_left room=[^ ]* seat=2" "$work/server-err" || fail "the runner did not leave: $(cat "$work/runner-err")"
    end_online
    ;;

renderer)
    # The picture drawn through SDL's OpenGL renderer (here on its software rasteriser) is the scaler's within
    # one colour step for sharp and nearest, and within two for crt, whose mask the card multiplies where
    # the scaler takes off shifted quarters: the board below its top sixth, whose first player the clock chooses.
    for filter in sharp:1 nearest:1 crt:2; do
        steps=${filter#*:}
        filter=${filter%:*}
        for renderer in software gpu; do
            start_game "$game" --renderer "$renderer" --filter "$filter"
            find_window
            layout
            # The crt filter's mask takes the white the other cases look for: the board is the picture that
            # stands still after the title's key.
            sleep 2
            xdotool key period
            sleep 2
            import -window "$win" "$work/$renderer.png"
            for _ in $(seq 20); do
                sleep 0.5
                import -window "$win" "$work/again.png"
                [ "$(compare -metric AE "$work/$renderer.png" "$work/again.png" null: 2>&1)" = 0 ] && break
                mv "$work/again.png" "$work/$renderer.png"
            done
            kill "$game_pid"
            wait_exit 5000
            # The graphics card asked for, and a software rasteriser found (Xvfb's llvmpipe): one line says so.
            if [ "$renderer" = gpu ]; then
                check "$filter: lines on stderr from gpu" 1 "$(wc -l <"$work/err")"
                grep -q "^viivaruutu: OpenGL runs on llvmpipe .*, a software rasteriser" "$work/err" ||
                    fail "$filter: no line naming the software rasteriser: $(cat "$work/err")"
            fi
        done
        echo "$filter: $(identify -format '%wx%h ' "$work/software.png" "$work/gpu.png")"
        area="$((pw))x$((ph - ph / 6))+$((px - X))+$((py - Y + ph / 6))"
        differ=$(convert "$work/software.png" "$work/gpu.png" -crop "$area" +repage -compose difference -composite \
            -separate -evaluate-sequence max -threshold "$(awk -v s="$steps" 'BEGIN { print (s + 0.5) * 100 / 255 }')%" -format "%[fx:int(mean*w*h+.5)]" info: 2>&1)
        check "$filter: pixels more than $steps colour step(s) from the software picture" 0 "$differ"
    done
    ;;

gpu-noglx | gpu-nodriver)
    # The graphics card asked for where OpenGL cannot be had: an X server without GLX, or a driver that does
    # not load (the X server then refuses its context). One line, then the software picture that plays, from
    # the command line and from the configuration file alike.
    [ "$case" = gpu-nodriver ] && export LIBGL_DRIVERS_PATH=$work/no-drivers
    # The driver that fails leaves an allocation behind, made through SDL in a library SDL has unloaded since:
    # only the whole stack (not the quick one a sanitised build takes) names SDL, whose leaks are not the game's.
    export ASAN_OPTIONS="fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    mkdir -p "$XDG_CONFIG_HOME/viivaruutu"
    for how in option file; do
        if [ "$how" = file ]; then
            echo "renderer = gpu" >"$XDG_CONFIG_HOME/viivaruutu/viivaruutu.conf"
            start_game
        else
            start_game "$game" --renderer gpu
        fi
        find_window
        layout
        to_board
        cp "$work/shot.png" "$work/$how.png"
        check "$how: background" "$background" "$(rgb 5 100)"
        check "$how: grid" "$grid" "$(rgb 10 105)"
        xdotool key Right Return
        sleep 0.3
        shot
        m=$(mark_at 16 9)
        case $m in cross | nought) echo "ok: $how: a $m placed" ;; *) fail "$how: no mark at column 16, row 9: $m" ;; esac
        quit_game
        check "$how: exit code" 0 "$rc"
        echo "$how: stderr: $(cat "$work/err")"
        check "$how: lines on stderr" 1 "$(wc -l <"$work/err")"
        grep -Eq "^viivaruutu: no OpenGL renderer \(.+\); drawing in software$" "$work/err" ||
            fail "$how: no line saying that OpenGL is missing"
    done
    ;;

*)
    echo "unknown case $case"
    exit 2
    ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "passed"
