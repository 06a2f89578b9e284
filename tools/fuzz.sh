#!/usr/bin/env bash
# Builds the key script parser's libFuzzer target with clang++ into build-fuzz/ and runs it.
#   bash tools/fuzz.sh [SECONDS]    fuzz for SECONDS (default 600); the corpus grows in build-fuzz/corpus,
#                                   and an input that fails lands in build-fuzz/findings/ (run the target
#                                   on that file to repeat it)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
out=build-fuzz
if ! command -v clang++ >/dev/null; then
    echo "fuzz: needs clang++ (Debian's clang package: apt-get install clang)" >&2
    exit 2
fi
mkdir -p "$out/corpus" "$out/findings"

clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -Isrc \
    tools/fuzz/fuzz_key_script.cpp src/platform/headless/key_script.cpp src/platform/time_text.cpp -o "$out/fuzz_key_script"

# A few scripts of the kinds the tests use, so that the fuzzer starts from well-formed input.
seed() { printf '%s' "$2" >"$out/corpus/seed-$1"; }
seed 1 '. Right Enter Esc Esc'
seed 2 '[ K E ] wait:100 Up Down Left Right Enter'
seed 3 'wait:0 wait:86400000 x'
seed 4 '[ a b c ] wait:5'
seed 5 $'Enter\tEsc\n[Up Down]'
seed 6 '. click:205,45 wait:30 click:0,0 click:319,199 Esc'

"$out/fuzz_key_script" -max_total_time="$seconds" -print_final_stats=1 -dict=tools/fuzz/key_script.dict \
    -artifact_prefix="$out/findings/" "$out/corpus"
