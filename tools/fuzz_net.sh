#!/usr/bin/env bash
# Builds the online match's message parser as a libFuzzer target with clang++ into build-fuzz/ and runs it.
#   bash tools/fuzz_net.sh [SECONDS]   fuzz for SECONDS (default 600); the corpus grows in
#                                      build-fuzz/net-corpus, an input that fails lands in build-fuzz/net-findings/
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
out=build-fuzz
if ! command -v clang++ >/dev/null; then
    echo "fuzz: needs clang++ (Debian's clang package: apt-get install clang)" >&2
    exit 2
fi
mkdir -p "$out/net-corpus" "$out/net-findings"

clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -Isrc \
    tools/fuzz/fuzz_protocol.cpp src/net/protocol.cpp src/net/screen_copy.cpp -lz -o "$out/fuzz_protocol"

# One message of each kind, so that the fuzzer starts from well-formed input.
seed() { printf "$2" >"$out/net-corpus/seed-$1"; }
seed hello '\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
seed key '\x02\x01\x00\x00\x00\x0d\x1c'
seed leave '\x03'
seed picture '\x82\x02\x05\x00\x00\x00\x10\x00\x02\x00\x07\x07'
seed deflated '\x82\x01\x00\x00\x00\x00\x78\x9c\x63\x60\x60\x60\x00\x00\x00\x04\x00\x01'
seed text '\x83\x0f\x56\xff\x00\x07\xdb'
seed seats '\x84\x01\x02'
seed end '\x85\x00\x00'

"$out/fuzz_protocol" -max_total_time="$seconds" -print_final_stats=1 -max_len=512 \
    -artifact_prefix="$out/net-findings/" "$out/net-corpus"
