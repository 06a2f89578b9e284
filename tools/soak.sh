#!/usr/bin/env bash
# The full soak, with its figures: whole matches on random key streams with every key checked (each match
# in a process of its own, then all in one process, then under AddressSanitizer and UBSan), the title and
# the question each left for a day of virtual time, and the windowed game's faults under Xvfb.
#   bash tools/soak.sh        (or make soak; needs what `bash tools/setup.sh test` installs)
# Settings from the environment: SOAK_KEYS (keys of the first pass, default 10000000; the other two
# passes type a tenth of it), SOAK_SEED (1),
# FAULT_RUNS (runs of each fault, 50), XKILL_RUNS (runs with the X server killed, 10),
# SOAK_BUILD (the build folders' prefix, default build-soak).
set -uo pipefail
cd "$(dirname "$0")/.."

keys=${SOAK_KEYS:-10000000}
tenth=$((keys / 10))
seed=${SOAK_SEED:-1}
runs=${FAULT_RUNS:-50}
xkills=${XKILL_RUNS:-10}
jobs=$(nproc)
plain=${SOAK_BUILD:-build-soak}
sanitized=$plain-sanitize
failed=0

build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIIVARUUTU_TESTS=OFF "$@" >/dev/null &&
        cmake --build "$dir" -j "$jobs" >/dev/null
}

echo "== building"
build "$plain" || exit 1
build "$sanitized" -DVIIVARUUTU_SANITIZE=ON -DVIIVARUUTU_WINDOW=OFF || exit 1

echo "== soak: each match in a process of its own, then the long waits"
"$plain"/viivaruutu-soak --keys "$keys" --seed "$seed" --long-hours 24 2>/dev/null || failed=1
echo "== soak: every match in one process"
"$plain"/viivaruutu-soak --keys "$tenth" --seed "$((seed + 1))" --in-process --long-hours 0 2>/dev/null || failed=1
echo "== soak: under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$sanitized"/viivaruutu-soak --keys "$tenth" --seed "$((seed + 2))" --long-hours 0 2>/dev/null || failed=1

echo "== faults of the windowed game under Xvfb"
python3 tools/faults.py --game "$plain"/viivaruutu --x-helper "$plain"/x_helper --runs "$runs" --xkills "$xkills" \
    --seed "$seed"
case $? in
    0 | 77) ;;
    *) failed=1 ;;
esac

if [ "$failed" -eq 0 ]; then echo "soak: every check passed"; else echo "soak: FAILED"; fi
exit "$failed"
