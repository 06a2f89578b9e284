#!/usr/bin/env bash
# Builds one of the parsers of outside input as a libFuzzer target with clang++ into build-fuzz/ and runs it.
#   bash tools/fuzz.sh TARGET [SECONDS]   TARGET: key-script, settings, net or pbrain; fuzz for SECONDS
#                                         (default 600). The corpus grows in build-fuzz/TARGET-corpus, and an
#                                         input that fails lands in build-fuzz/TARGET-findings/ (run the
#                                         target's program on that file to repeat it)
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-}
seconds=${2:-600}
out=build-fuzz
corpus=$out/$target-corpus
findings=$out/$target-findings
if ! command -v clang++ >/dev/null; then
    echo "fuzz: needs clang++ (Debian's clang package: apt-get install clang)" >&2
    exit 2
fi

# Seeds of the kinds the programs meet, so that the fuzzer starts from well-formed input.
seed() { printf '%s' "$2" >"$corpus/seed-$1"; }
seed_bytes() { printf "$2" >"$corpus/seed-$1"; }
extra=()
case "$target" in
    key-script)
        sources=(tools/fuzz/fuzz_key_script.cpp src/formats/key_script.cpp src/platform/time_text.cpp)
        extra=(-dict=tools/fuzz/key_script.dict)
        ;;
    settings)
        sources=(tools/fuzz/fuzz_settings_file.cpp src/settings/files.cpp src/settings/settings.cpp
            src/settings/system_files_posix.cpp)
        extra=(-dict=tools/fuzz/settings_file.dict)
        ;;
    net)
        sources=(tools/fuzz/fuzz_protocol.cpp src/net/protocol.cpp src/net/screen_copy.cpp)
        libs=-lz
        extra=(-max_len=512)
        ;;
    pbrain)
        sources=(tools/fuzz/fuzz_pbrain.cpp src/pbrain/protocol.cpp)
        extra=(-dict=tools/fuzz/pbrain.dict)
        ;;
    *)
        echo "usage: bash tools/fuzz.sh key-script|settings|net|pbrain [SECONDS]" >&2
        exit 2
        ;;
esac
mkdir -p "$corpus" "$findings"

case "$target" in
    key-script)
        seed 1 '. Right Enter Esc Esc'
        seed 2 '[ K E ] wait:100 Up Down Left Right Enter'
        seed 3 'wait:0 wait:86400000 x'
        seed 4 '[ a b c ] wait:5'
        seed 5 $'Enter\tEsc\n[Up Down]'
        seed 6 '. click:205,45 wait:30 click:0,0 click:319,199 Esc'
        seed 7 'Space wait:40 key:76,0 [ key:26,91 key:0,0 Space ] Ctrl+Enter key:255,255 key:40,132'
        ;;
    settings)
        seed 1 $'# mine\nfullscreen = yes\nwindow = 960x720\n'
        seed 2 $'x = 10\ny = -20\nwidth = 800\nheight = 600\nfullscreen = no\n'
        seed 3 $'[section]\nwindow: 1x1 ; comment\n  continued\n'
        ;;
    net)
        seed_bytes hello '\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
        seed_bytes key '\x02\x01\x00\x00\x00\x0d\x1c'
        seed_bytes leave '\x03'
        seed_bytes picture '\x82\x02\x05\x00\x00\x00\x10\x00\x02\x00\x07\x07'
        seed_bytes deflated '\x82\x01\x00\x00\x00\x00\x78\x9c\x63\x60\x60\x60\x00\x00\x00\x04\x00\x01'
        seed_bytes text '\x83\x0f\x56\xff\x00\x07\xdb'
        seed_bytes seats '\x84\x01\x02'
        seed_bytes end '\x85\x00\x00'
        ;;
    pbrain)
        seed 1 $'START 20\nBEGIN\nTURN 3,4\nTURN 5,5\nEND\n'
        seed 2 $'INFO timeout_turn 1000\nINFO rule 0\nRECTSTART 30,17\nBOARD\n1,1,1\n2,2,2\nDONE\n'
        seed 3 $'START 5\nTAKEBACK 0,0\nTURN 0,0\nRESTART\nABOUT\n'
        ;;
esac

program=$out/fuzz-$target
# shellcheck disable=SC2086 # the libraries are pkg-config's words
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -Isrc \
    "${sources[@]}" ${libs:-} -o "$program"
"$program" -max_total_time="$seconds" -print_final_stats=1 "${extra[@]}" -artifact_prefix="$findings/" "$corpus"
