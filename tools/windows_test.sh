#!/usr/bin/env bash
# The Windows build tried under wine: bash tools/windows_test.sh ZIP (make windows-test).
#   1. The zip is unpacked into a new folder whose name has a space, and its programs run from there.
#   2. The runner's end-to-end tests (tests/e2e: test_runner, test_video), built for this machine, drive
#      the runner's .exe and compare the same pictures and console bytes; then the .exe makes an online
#      match on this machine's server (loopback), which this machine's runner joins.
#   3. The brain's .exe answers a tournament manager.
#   4. The game's .exe under wine on Xvfb with openbox: it reads its configuration from %APPDATA%, opens its
#      window, takes keys from xdotool, plays a move (F12 saves the picture before and after it into the
#      Pictures folder), and its farewell reaches the console; the pictures are kept for a look.
# Each part prints its time; any failure ends the run with code 1.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
zip=${1:?usage: tools/windows_test.sh ZIP}
out=$root/build-windows
jobs=${JOBS:-$(nproc)}
export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
ok() { echo "ok: $*"; }
took() { echo "($1: $((SECONDS - $2)) s)"; }

work=$(mktemp -d /tmp/vv-windows-XXXXXX)
xvfb_pid=
cleanup() {
    [ -n "${game_pid:-}" ] && kill "$game_pid" 2>/dev/null
    [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
    [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    /usr/lib/wine/wineserver -k 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

started=$SECONDS
if [ ! -d "$WINEPREFIX/drive_c" ]; then
    /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
    took "a new wine prefix" "$started"
fi
folder="$work/Pelit ja muut"
mkdir -p "$folder"
unzip -q "$zip" -d "$folder" || { echo "FAIL: cannot unpack $zip" >&2; exit 1; }
programs=$(echo "$folder"/viivaruutu-*-win64)

# The runner's end-to-end tests, through a stand-in for the runner that starts its .exe under wine.
part=$SECONDS
mkdir -p "$out/tests"
runner=$out/tests/runner-under-wine.sh
cat >"$runner" <<EOF
#!/bin/sh
export WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
exec /usr/lib/wine/wine64 '$programs/viivaruutu-headless.exe' "\$@"
EOF
chmod +x "$runner"
cmake -S . -B "$out/tests/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIIVARUUTU_WINDOW=OFF \
    -DVIIVARUUTU_TEST_RUNNER="$runner" >/dev/null &&
    cmake --build "$out/tests/native" -j "$jobs" --target test_runner test_video viivaruutu-server viivaruutu-match \
        >/dev/null ||
    fail "the runner's tests did not build"
# One wine server for all the runs, up before the first: the runs that ctest starts at once would otherwise
# race to start it.
/usr/lib/wine/wineserver -p
/usr/lib/wine/wine64 cmd /c ver >/dev/null 2>&1
if ctest --test-dir "$out/tests/native" -R '^(Runner|Video)\.' -j "$jobs" --output-on-failure >"$work/ctest.log" 2>&1; then
    ok "the runner's end-to-end tests under wine: $(grep -o '[0-9]*% tests passed.*' "$work/ctest.log" | head -1)"
else
    cat "$work/ctest.log"
    fail "the runner's end-to-end tests under wine"
fi
took "the runner's tests" "$part"

# An online match on this machine's server: the Windows runner makes the room, this machine's runner joins
# it, and each places a mark before the game ends as a draw and the match with it.
part=$SECONDS
native=$out/tests/native
"$native/viivaruutu-server" --listen 127.0.0.1:0 >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 50); do
    address=$(grep -o '127\.0\.0\.1:[0-9]*' "$work/server.log" | head -1)
    [ -n "$address" ] && break
    sleep 0.1
done
timeout 60 "$runner" --online "ws://$address/" --keys ". Right Enter wait:3000 Esc e" --shots "$work/maker" \
    >"$work/maker.out" 2>"$work/maker.err" &
maker_pid=$!
for _ in $(seq 100); do
    grep -q '^room: ' "$work/maker.err" && break
    sleep 0.1
done
link=$(sed -n 's/^room: //p' "$work/maker.err")
timeout 60 "$native/viivaruutu-headless" --online "$link" --keys ". Left Enter Esc e" >"$work/joiner.out" \
    2>"$work/joiner.err"
joined=$?
wait "$maker_pid"
made=$?
kill "$server_pid" 2>/dev/null
# The seat that ends the match gets the farewell; the Windows runner's pictures show that it saw the match.
pictures_seen=$(ls "$work/maker" 2>/dev/null | wc -l)
if [ "$made" -eq 0 ] && [ "$joined" -eq 0 ] && [ "$pictures_seen" -ge 3 ] &&
    cat "$work/maker.out" "$work/joiner.out" | grep -q "Suosi Suomalaista"; then
    ok "an online match from the Windows runner ($pictures_seen pictures) to this machine's server, to its farewell"
else
    fail "the online match: maker $made ($(cat "$work/maker.err")), joiner $joined ($(cat "$work/joiner.err"))"
fi
took "the online match" "$part"

# The brain answers a tournament manager's START and BEGIN, in Windows' line ends.
answer=$(printf 'START 20\r\nBEGIN\r\nEND\r\n' | timeout 30 /usr/lib/wine/wine64 "$programs/pbrain-viivaruutu.exe" | tr -d '\r')
if [[ "$answer" =~ ^OK$'\n'[0-9]+,[0-9]+$ ]]; then
    ok "the brain answers START and BEGIN (${answer//$'\n'/, })"
else
    fail "the brain's answer: $answer"
fi

# The window. Wine's desktop process, started by the runs above without a display, goes first: the game's
# own start brings up one on this display.
part=$SECONDS
/usr/lib/wine/wineserver -k 2>/dev/null
/usr/lib/wine/wineserver -w 2>/dev/null
source tools/xvfb.sh
start_xvfb "$work/xvfb.log" 1280x1024x24 || exit 1
openbox >/dev/null 2>&1 &
wm_pid=$!
# Wine's user folders: %APPDATA%, and the Pictures folder that SHGetKnownFolderPath names.
profile=$WINEPREFIX/drive_c/users/$(id -un)
config=$profile/AppData/Roaming/Viivaruutu/viivaruutu.conf
mkdir -p "$(dirname "$config")"
printf 'window = 800x600\r\n' >"$config"
pictures=$profile/Pictures/Viivaruutu
rm -rf "$pictures"

(cd "$work" && exec /usr/lib/wine/wine64 "$programs/viivaruutu.exe" >"$work/out" 2>"$work/err") &
game_pid=$!
window=
for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name '^Viivaruutu 2$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    fail "no window titled Viivaruutu 2 in 30 s: $(cat "$work/err")"
    exit 1
fi
ok "the window opened in $((SECONDS - part)) s"
size=$(xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p')
[ "$size" = 800x600 ] && ok "its size from %APPDATA%\\Viivaruutu\\viivaruutu.conf" ||
    fail "the window is $size, not the 800x600 of the configuration file"

# Keys go to the focused window, as a player's would; each waits until the game has had time to draw.
key() {
    timeout 5 xdotool windowactivate --sync "$window" 2>/dev/null
    timeout 5 xdotool key "$@"
    sleep "${pause:-0.6}"
}
saved() { ls "$pictures" 2>/dev/null | wc -l; }
pause=3 key space # the title, after its fade in
key Right
key F12
key Return
key F12
shots=("$pictures"/*.png)
if [ "$(saved)" -ne 2 ]; then
    fail "F12 saved $(saved) pictures into $pictures, not 2: $(cat "$work/err")"
else
    before=${shots[0]} after=${shots[1]}
    # The move adds a mark: a red cross or a green nought, some 20 to 30 pixels of its colour that the cursor
    # does not cover.
    marks() {
        for colour in 'rgb(170,0,0)' 'rgb(0,170,0)'; do
            convert "$1" -alpha off -fill black +opaque "$colour" -fill white -opaque "$colour" \
                -format '%[fx:int(mean*w*h+0.5)]\n' info:
        done | awk '{ n += $1 } END { print n + 0 }'
    }
    added=$(($(marks "$after") - $(marks "$before")))
    [ "$added" -ge 12 ] && ok "the move drew a mark ($added pixels of the marks' colours)" ||
        fail "the move drew no mark ($added pixels of the marks' colours)"
    cp "$after" "$out/tests/window-move.png"
    import -window "$window" "$out/tests/window-board.png" 2>/dev/null
fi
# Esc ends the game as a draw, Esc at the question the match. F12 then shows when the text screen with the
# farewell has come (its picture is 720 x 400), which stays for 10 s.
pause=3 key Escape
key Escape
for _ in $(seq 16); do
    pause=0.5 key F12
    last=$(ls -t "$pictures"/*.png 2>/dev/null | head -1)
    [ "$(identify -format %wx%h "$last" 2>/dev/null)" = 720x400 ] && break
done
[ "$(identify -format %wx%h "$last" 2>/dev/null)" = 720x400 ] && ok "the window shows the farewell's text screen" ||
    fail "no text screen in the window"
import -window "$window" "$out/tests/window-farewell.png" 2>/dev/null
key space # ends the wait on the text screen
for _ in $(seq 100); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$game_pid" 2>/dev/null; then
    fail "the game did not end at a key on the text screen"
else
    wait "$game_pid"
    code=$?
    game_pid=
    [ "$code" -eq 0 ] && ok "the game ended with code 0" || fail "the game ended with code $code: $(cat "$work/err")"
fi
grep -q "Suosi Suomalaista" "$work/out" && ok "the farewell reached the console" ||
    fail "no farewell on the console: $(od -c "$work/out" | head -5)"
took "the window" "$part"

took "make windows-test" "$started"
if [ "$failures" -gt 0 ]; then
    echo "$failures FAILED" >&2
    exit 1
fi
echo "Every Windows test passed; the pictures of the move are in $out/tests"
