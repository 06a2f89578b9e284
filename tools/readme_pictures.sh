#!/usr/bin/env bash
# Makes the README's pictures: each screen from the headless runner, and the farewell in a real terminal.
#   bash tools/readme_pictures.sh [BUILD_DIR]   (default build/)
set -euo pipefail
command -v xterm >/dev/null || { echo "this needs xterm: apt-get install xterm" >&2; exit 1; }
cd "$(dirname "$0")/.."
build=${1:-build}
runner=$build/viivaruutu-headless
out=docs/pictures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# Shown at 4:3 as a VGA monitor shows mode 13h: whole-factor nearest first, then smooth to 960 x 720.
show() { convert "$1" -filter point -resize 400% -filter triangle -resize '960x720!' "$2"; }

wins="Enter Down Enter Up Right Enter Down Enter Up Right Enter Down Enter Up Right Enter Down Enter Up Right Enter"
# Shot n is the picture just before token n: 1 the title, 9 the board after a few moves,
# 22 the struck line pulsing, 24 the results.
"$runner" --keys ". $wins x Enter Esc e" --shots "$work/s" --time 08:15:30.25 >/dev/null 2>&1
show "$work/s/0001.png" "$out/title.png"
show "$work/s/0009.png" "$out/board.png"
show "$work/s/0023.png" "$out/line.png"
show "$work/s/0024.png" "$out/results.png"
# The board and the results in English.
"$runner" --language en --keys ". $wins x Enter Esc n" --shots "$work/e" --time 08:15:30.25 >/dev/null 2>&1
show "$work/e/0009.png" "$out/board-en.png"
show "$work/e/0024.png" "$out/results-en.png"

# A won game as a moving picture: the title's stripes flowing, the moves with time between them, the struck
# line pulsing and the results.
moves="wait:2200 ${wins// / wait:350 }"
"$runner" --keys "wait:3500 . $moves wait:2500 x wait:3000 Esc" --video "$out/match.webp" --time 08:15:30.25 \
    >/dev/null 2>&1

# The filters, each as the window shows it at 1067 x 800 (Shift+F12 during a replay with a fixed time of
# day), a part of the board around the first marks enlarged twice with whole pixels.
echo "time:08:15:30.25 wait:2500 . wait:2500 Enter wait:200 Down wait:200 Enter wait:200 Up wait:200 Right" \
    "wait:200 Enter wait:200 Down wait:200 Enter wait:20000 Esc" >"$work/demo.keys"
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
for filter in sharp nearest crt; do
    DISPLAY=$display HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_PICTURES_DIR= \
        "$build/viivaruutu" --filter "$filter" --window 1067x800 --play "$work/demo.keys" >/dev/null 2>"$work/err" &
    game=$!
    sleep 7.5
    DISPLAY=$display xdotool key shift+F12
    sleep 0.5
    kill $game
    wait $game 2>/dev/null || true
    convert "$(sed -n 's/^viivaruutu: saved //p' "$work/err")" -crop 200x150+450+370 +repage -filter point -resize 200% \
        "$out/filter-$filter.png"
done
kill $xvfb

# The farewell as a terminal shows it: the runner's console output in xterm under Xvfb.
source "$(dirname "$0")/xvfb.sh"
start_xvfb "$work/xvfb.log" 660x330x24
trap 'kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
"$runner" --keys ". Esc Esc" >"$work/farewell.txt" 2>/dev/null
xterm -geometry 80x16+0+0 -bg black -fg grey70 -fa 'DejaVu Sans Mono' -fs 11 \
    -e sh -c "cat '$work/farewell.txt'; sleep 3" &
term=$!
sleep 2
import -window root -crop 660x300+0+0 "$out/farewell.png"
wait $term || true
echo "wrote $out/title.png board.png line.png results.png farewell.png match.webp filter-*.png"
