#!/usr/bin/env bash
# Builds the settings files' libFuzzer target (the configuration file and the remembered window) with clang++
# into build-fuzz/ and runs it.
#   bash tools/fuzz_settings.sh [SECONDS]   fuzz for SECONDS (default 600); the corpus grows in
#                                           build-fuzz/settings-corpus, and an input that fails lands in
#                                           build-fuzz/settings-findings/ (run the target on that file to repeat it)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
out=build-fuzz
if ! command -v clang++ >/dev/null; then
    echo "fuzz: needs clang++ (Debian's clang package: apt-get install clang)" >&2
    exit 2
fi
mkdir -p "$out/settings-corpus" "$out/settings-findings"

clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -Isrc \
    tools/fuzz/fuzz_settings_file.cpp src/settings/files.cpp src/settings/settings.cpp \
    $(pkg-config --cflags --libs inih) -o "$out/fuzz_settings_file"

seed() { printf '%s' "$2" >"$out/settings-corpus/seed-$1"; }
seed 1 $'# mine\nfullscreen = yes\nwindow = 960x720\n'
seed 2 $'x = 10\ny = -20\nwidth = 800\nheight = 600\nfullscreen = no\n'
seed 3 $'[section]\nwindow: 1x1 ; comment\n  continued\n'

"$out/fuzz_settings_file" -max_total_time="$seconds" -print_final_stats=1 -dict=tools/fuzz/settings_file.dict \
    -artifact_prefix="$out/settings-findings/" "$out/settings-corpus"
