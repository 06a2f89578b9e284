#!/usr/bin/env bash
# Builds the brain protocol's libFuzzer target with clang++ into build-fuzz/ and runs it.
#   bash tools/fuzz_pbrain.sh [SECONDS]    fuzz for SECONDS (default 600); the corpus grows in
#                                          build-fuzz/pbrain-corpus, and an input that fails lands in
#                                          build-fuzz/pbrain-findings/ (run the target on that file to repeat it)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
out=build-fuzz
if ! command -v clang++ >/dev/null; then
    echo "fuzz: needs clang++ (Debian's clang package: apt-get install clang)" >&2
    exit 2
fi
mkdir -p "$out/pbrain-corpus" "$out/pbrain-findings"

clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -Isrc \
    tools/fuzz/fuzz_pbrain.cpp src/pbrain/protocol.cpp -o "$out/fuzz_pbrain"

# Sessions of the kinds a manager sends, so that the fuzzer starts from well-formed input.
seed() { printf '%s' "$2" >"$out/pbrain-corpus/seed-$1"; }
seed 1 $'START 20\nBEGIN\nTURN 3,4\nTURN 5,5\nEND\n'
seed 2 $'INFO timeout_turn 1000\nINFO rule 0\nRECTSTART 30,17\nBOARD\n1,1,1\n2,2,2\nDONE\n'
seed 3 $'START 5\nTAKEBACK 0,0\nTURN 0,0\nRESTART\nABOUT\n'

"$out/fuzz_pbrain" -max_total_time="$seconds" -print_final_stats=1 -dict=tools/fuzz/pbrain.dict \
    -artifact_prefix="$out/pbrain-findings/" "$out/pbrain-corpus"
