#!/usr/bin/env bash
# How many matches one core of the server holds: runs tools/bench_server.sh with the server on one thread
# at STEP, 2·STEP, … matches for SECONDS each, until the 99th percentile of key to picture passes LIMIT_MS
# or a key is lost, and prints each step's figures and the largest N that held.
#   bash tools/bench_server_per_core.sh BUILD_DIR [STEP] [SECONDS] [LIMIT_MS]
set -euo pipefail
build=${1:?build folder}
step=${2:-250}
seconds=${3:-60}
limit=${4:-50}
here=$(dirname "$0")

held=0
printf '%-8s %-10s %-10s %-14s %s\n' matches p50 p99 "server CPU" result
for ((n = step; n <= 20 * step; n += step)); do
    out=$(SERVER_THREADS=1 bash "$here/bench_server.sh" "$build" "$n" "$seconds" 2>&1) || true
    p50=$(sed -n 's/^key to picture: p50 \([0-9.]*\) ms.*/\1/p' <<<"$out")
    p99=$(sed -n 's/^key to picture: .*p99 \([0-9.]*\) ms, p99\.9.*/\1/p' <<<"$out")
    cpu=$(sed -n 's/^server: .*(\([0-9]*%\) of a core).*/\1/p' <<<"$out")
    if [ -z "$p99" ] || ! grep -q '^ok: ' <<<"$out"; then
        printf '%-8s %-10s %-10s %-14s %s\n' "$n" "${p50:--}" "${p99:--}" "${cpu:--}" "failed: $(grep -m1 -E 'FAILED|failed|cannot' <<<"$out" || true)"
        break
    fi
    if awk -v p="$p99" -v l="$limit" 'BEGIN { exit !(p > l) }'; then
        printf '%-8s %-10s %-10s %-14s %s\n' "$n" "$p50 ms" "$p99 ms" "$cpu" "p99 over ${limit} ms"
        break
    fi
    printf '%-8s %-10s %-10s %-14s %s\n' "$n" "$p50 ms" "$p99 ms" "$cpu" "held"
    held=$n
done
echo "one server thread holds $held matches at a 99th percentile of at most $limit ms (steps of $step)"
