#!/usr/bin/env bash
# The online server under load: starts viivaruutu-server on a free loopback port, plays MATCHES matches
# through it for SECONDS with viivaruutu-loadgen, then stops the server with SIGTERM and checks that it ends
# with 0 within a second. Prints the load generator's figures. Everything stops by itself.
#   bash tools/bench_server.sh BUILD_DIR [MATCHES] [SECONDS] [THREADS]
# THREADS is the load generator's; SERVER_THREADS=N gives the server's (default: one per core).
# DATABASE=sqlite stores every key in an SQLite file of a temporary folder (default none: keys are not
# stored) and then prints the keys stored, their rate against the CPU of the server and of its writer (the
# thread named store), and the bytes a match takes in the file and in the tables.
set -euo pipefail
build=${1:?build folder}
matches=${2:-1000}
seconds=${3:-600}
threads=${4:-$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))}
log=$(mktemp)
state=$(mktemp -d)
trap 'rm -rf "$log" "$state"' EXIT
database=none
case "${DATABASE:-none}" in
    none) ;;
    sqlite) database=$state/matches.db ;;
    *) echo "bench-server: DATABASE is none or sqlite (got '$DATABASE')" >&2; exit 2 ;;
esac

ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
"$build/viivaruutu-server" --listen 127.0.0.1:0 --database "$database" --max-matches $((matches + 10)) \
    --max-connections-per-address $((matches * 2 + 10)) --max-new-matches-per-address $((matches + 10)) \
    --max-keys-per-second 1000 ${SERVER_THREADS:+--threads "$SERVER_THREADS"} 2>"$log" &
server=$!
for _ in $(seq 200); do
    grep -q "event=listening address=" "$log" && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
done
address=$(sed -n 's/.*event=listening address=\([^ ]*\).*/\1/p' "$log" | head -n 1)
if [ -z "$address" ]; then
    echo "bench-server: the server did not start: $(tail -n 1 "$log")" >&2
    exit 1
fi

status=0
"$build/viivaruutu-loadgen" --server "ws://$address/" --matches "$matches" --seconds "$seconds" \
    --threads "$threads" --keys-per-second "${KEYS_PER_SECOND:-10}" --server-pid "$server" || status=$?

cpu_ticks=$(awk '{print $14 + $15}' "/proc/$server/stat")
store_ticks=$(cat "/proc/$server"/task/*/stat 2>/dev/null | awk '$2 == "(store)" { t += $14 + $15 } END { print t + 0 }')
stop_start=$(date +%s%N)
kill -TERM "$server"
code=0
wait "$server" || code=$?
stop_ms=$(( ($(date +%s%N) - stop_start) / 1000000 ))
echo "server: SIGTERM to exit $code in $stop_ms ms; $(grep -c ' event=match_made ' "$log") matches made"
if [ "$database" != none ]; then
    keys=$(sqlite3 "$database" 'SELECT count(*) FROM match_keys')
    made=$(sqlite3 "$database" 'SELECT count(*) FROM matches')
    bytes=$(du -cb "$database"* | tail -n 1 | cut -f1)
    cpu_s=$(awk -v t="$cpu_ticks" -v hz="$(getconf CLK_TCK)" 'BEGIN {printf "%.1f", t / hz}')
    store_s=$(awk -v t="$store_ticks" -v hz="$(getconf CLK_TCK)" 'BEGIN {printf "%.1f", t / hz}')
    per() { awk -v k="$keys" -v c="$1" 'BEGIN {printf "%.0f", (c > 0 ? k / c : 0)}'; }
    echo "store: $keys keys stored in $made matches, $((keys / seconds)) a second; server CPU $cpu_s s, $(per "$cpu_s")" \
        "keys a CPU second; its writer $store_s s, $(per "$store_s") keys a CPU second;" \
        "$((bytes / (made > 0 ? made : 1))) bytes a match ($((bytes / (keys > 0 ? keys : 1))) a key) in a file of $bytes bytes"
    # The tables' and indexes' pages, where this sqlite3 can count them.
    tables=$(sqlite3 "$database" "SELECT name, sum(pgsize) FROM dbstat GROUP BY name ORDER BY name" 2>/dev/null |
        awk -F'|' -v m="$made" '{ printf "%s%s %.0f", (NR > 1 ? ", " : ""), $1, $2 / (m > 0 ? m : 1) }')
    [ -z "$tables" ] || echo "store: bytes a match by table and index: $tables"
fi
[ "$code" -eq 0 ] && [ "$stop_ms" -le 1000 ] || status=1
exit "$status"
