#!/usr/bin/env bash
# The online server's faults, each run ROUNDS times, with a table of figures:
#  - the fault tests of tests/e2e/test_online (a killed match process, a player killed who comes back, hostile
#    and malformed connections, silent and half-open connections, a player that types but never reads, and
#    SIGTERM to the server at the end of each), repeated, each kind beside the others;
#  - a flood of FLOOD connection attempts (10000) from 127.0.0.2 against a server playing 8 matches from
#    127.0.0.1 (tools/loadgen): every key of those matches taken, the server holding at most its limit of
#    open connections from the flooding address and letting it make no more than its new matches a minute;
#  - ROUNDS players who stop reading mid-match, half of them going silent and half typing on, beside 4
#    matches that play on: each must be closed by the server, its match's other player told it is away,
#    within STALL_SECONDS (45).
#  - ROUNDS x 5 players whose connection is cut mid-match (tools/loadgen --cut), half of them just after a key
#    has gone out, beside 4 matches that play on: each must be back in its seat by itself, with no key lost.
#  - then, on their own, KILL_ROUNDS (100) rounds of kill -9 of a server with --database and every match
#    process of it while KILL_MATCHES (200) matches play (tools/loadgen --come-back), the server started
#    again on the same address and database each time: every unfinished match must be resumed and both its
#    players back in their seats by themselves, no key lost and none stored twice. FAULT=kill9 runs only these.
# Then no process of the run may be left. Loopback only; everything stops by itself.
#   bash tools/bench_faults.sh BUILD_DIR [ROUNDS]
set -uo pipefail
build=${1:?build folder}
rounds=${2:-20}
kill_rounds=${KILL_ROUNDS:-100}
kill_matches=${KILL_MATCHES:-200}
flood=${FLOOD:-10000}
stall_seconds=${STALL_SECONDS:-45}
connection_limit=32
new_match_limit=10
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every process of the run inherits this mark, so that what is left of it can be found afterwards.
mark="VIIVARUUTU_FAULT_RUN=$$-$RANDOM"
export "${mark?}" VIIVARUUTU_FIGURES=1

# The processes carrying the mark given, but for this script: "PID NAME STATE" lines.
marked() {
    local file pid
    for file in /proc/[0-9]*/environ; do
        pid=${file#/proc/}
        pid=${pid%/environ}
        [ "$pid" = "$$" ] && continue
        if grep -qzx -- "$1" "$file" 2>/dev/null; then
            echo "$pid $(awk '{print $3, $2}' "/proc/$pid/stat" 2>/dev/null)"
        fi
    done
}

# What carries the mark given once its processes have had two seconds to end.
leftovers() {
    local left
    for _ in $(seq 20); do
        left=$(marked "$1")
        [ -z "$left" ] && break
        sleep 0.1
    done
    echo "$left"
}

# Count, passed, median and largest of the figure NAME in the files given.
figures() {
    local name=$1
    shift
    cat "$@" | awk -v name="$name" '$1 == "figure" && $2 == name { print $3, $4 }' | sort -n |
        awk '{ v[NR] = $1; if ($2 == "ok") ok++ }
             END { if (NR == 0) { print "0 0 - -"; exit }
                   printf "%d %d %.0f %.0f\n", NR, ok, v[int((NR + 1) / 2)], v[NR] }'
}

# The rounds of a test that passed, by the lines gtest writes.
passed() { grep -c "^\[       OK \] $1 (" "$2"; }

tests="$build/tests/e2e/test_online"
declare -A kinds=(
    [killed]=Online.AMatchProcessKilledEndsOnlyItsOwnMatch
    [dropout]=Online.APlayerWhoDropsOutComesBackToTheSameSeat
    [hostile]=Online.HostileConnectionsAreClosedAndTheMatchGoesOn
    [timeouts]=OnlineTimeouts.SilentAndHalfOpenConnectionsAreClosed
    [unread]=OnlineTimeouts.APlayerThatTypesButNeverReadsIsClosed
)

# Starts a server marked with the round given, its standard error in the log given and the other arguments
# its options; sets server (its process) and address. The caller's listen and database, when set, are the
# server's (else a free loopback port, and none), and with session set it leads a process group of its own.
start_server() {
    local round=$1 log=$2 at
    shift 2
    VIIVARUUTU_FAULT_ROUND=$round ${session:+setsid} "$build/viivaruutu-server" --listen "${listen:-127.0.0.1:0}" \
        --database "${database:-none}" "$@" 2>"$log" &
    server=$!
    for _ in $(seq 200); do
        grep -q "event=listening address=" "$log" && break
        sleep 0.05
    done
    at=$(sed -n 's/.*event=listening address=\([^ ]*\).*/\1/p' "$log" | head -n 1)
    address=${at:-$address}
}

# SIGTERM to the server; adds its figure to the file given, and succeeds when it ended with 0 within a second.
stop_server() {
    local asked code=0 took state=ok
    asked=$(date +%s%N)
    kill -TERM "$server"
    wait "$server" || code=$?
    took=$((($(date +%s%N) - asked) / 1000))
    [ "$code" -eq 0 ] && [ "$took" -lt 1000000 ] || state=failed
    printf 'figure sigterm-exit %d.%03d %s\n' $((took / 1000)) $((took % 1000)) "$state" >>"$1"
    [ "$state" = ok ]
}

# The flood's rounds one after the other, each with a server of its own; the rounds that passed go to
# flood.passed.
floods() {
    local round server address ok left passed=0
    for round in $(seq "$rounds"); do
        start_server "$round" "$work/server-$round.err" --max-connections-per-address "$connection_limit" \
            --max-new-matches-per-address "$new_match_limit"
        ok=1
        "$build/viivaruutu-loadgen" --server "ws://$address/" --matches 8 --seconds 3 --threads 2 --flood "$flood" \
            --flood-limits "$connection_limit,$new_match_limit" >"$work/flood-$round.out" 2>&1 || ok=0
        stop_server "$work/flood-sigterm.out" || ok=0
        left=$(leftovers "VIIVARUUTU_FAULT_ROUND=$round")
        [ -z "$left" ] || ok=0
        if [ "$ok" -eq 1 ]; then
            passed=$((passed + 1))
        else
            echo "flood round $round failed (left behind: ${left:-none}):"
            cat "$work/flood-$round.out"
        fi
    done
    echo "$passed" >"$work/flood.passed"
}

# The players who stop reading, all in one run of a server of their own.
stalls() {
    local server address
    start_server stalls "$work/server-stalls.err" --max-connections-per-address $((rounds * 2 + 20)) \
        --max-new-matches-per-address $((rounds + 10))
    "$build/viivaruutu-loadgen" --server "ws://$address/" --matches $((rounds + 4)) --stall "$rounds" \
        --seconds "$stall_seconds" --threads 2 >"$work/stalls.result" 2>&1
    echo "stall run: exit $?" >>"$work/stalls.result"
    stop_server "$work/stalls-sigterm.out"
    echo "left behind: $(leftovers VIIVARUUTU_FAULT_ROUND=stalls | grep -c .)" >>"$work/stalls.result"
}

# The players whose connection is cut, all in one run of a server of their own.
cuts() {
    local server address matches=$((rounds * 5 + 4))
    start_server cuts "$work/server-cuts.err" --max-connections-per-address $((matches * 2 + 20)) \
        --max-new-matches-per-address $((matches + 10))
    "$build/viivaruutu-loadgen" --server "ws://$address/" --matches "$matches" --cut $((rounds * 5)) --seconds 10 \
        --threads 2 >"$work/cuts.result" 2>&1
    echo "cut run: exit $?" >>"$work/cuts.result"
    stop_server "$work/cuts-sigterm.out"
    echo "left behind: $(leftovers VIIVARUUTU_FAULT_ROUND=cuts | grep -c .)" >>"$work/cuts.result"
}

# The processes of the process group given that have not ended, a line each.
running_in_group() {
    cat /proc/[0-9]*/stat 2>/dev/null | awk -v group="$1" '{ pid = $1; sub(/^.*\) /, "") } $3 == group && $1 != "Z" { print pid, $1 }'
}

# The kill -9 rounds, their figures in rows of the table; fails when a round or the run did not hold.
kills() {
    local dir="$work/kill9" server address round log back killed_at deadline status=0 passed=0 lg
    local unfinished resumed not_resumed diverged ended count
    local database="$dir/matches.db" listen=127.0.0.1:0 session=1
    mkdir -p "$dir"
    # A server of its own session, so that kill -9 of its group reaches it and every match process it started.
    start_stored() {
        start_server kill9 "$1" --max-matches $((kill_matches + 10)) \
            --max-connections-per-address $((kill_matches * 4 + 20)) \
            --max-new-matches-per-address $((kill_matches + 10)) --max-keys-per-second 1000
    }
    # The events of the log given: how many of them.
    events() { grep -c " event=$1 " "$2"; }
    start_stored "$dir/server-0.err"
    [ -n "$address" ] || { echo "kill -9 rounds: the server did not start: $(tail -n 1 "$dir/server-0.err")"; return 1; }
    "$build/viivaruutu-loadgen" --server "ws://$address/" --matches "$kill_matches" --come-back 120 --seconds 3600 \
        --threads 2 >"$dir/loadgen.result" 2>&1 &
    lg=$!
    # Every match made and both its players seated, then a little play.
    for _ in $(seq 600); do
        [ "$(events seat_joined "$dir/server-0.err")" -ge $((kill_matches * 2)) ] && break
        sleep 0.1
    done
    sleep 2
    for round in $(seq "$kill_rounds"); do
        log="$dir/server-$round.err"
        killed_at=$(date +%s%N)
        kill -KILL -- "-$server"
        wait "$server" 2>/dev/null
        # Gone once none of the group runs: what is left of it waits for init to reap it, which takes its time.
        for _ in $(seq 100); do
            [ -z "$(running_in_group "$server")" ] && break
            sleep 0.01
        done
        listen=$address
        start_stored "$log"
        # Back when every unfinished match is resumed, or has failed to be, and both its seats are taken again
        # unless it has ended since.
        back=0
        deadline=$(($(date +%s) + 60))
        while [ "$(date +%s)" -lt "$deadline" ] && kill -0 "$server" 2>/dev/null; do
            unfinished=$(sed -n 's/.* event=resuming matches=\([0-9]*\).*/\1/p' "$log")
            resumed=$(events match_resumed "$log")
            if [ -n "$unfinished" ] && [ $((resumed + $(events match_resume_failed "$log"))) -ge "$unfinished" ] &&
                [ $(($(events seat_back "$log") + 2 * $(events match_ended "$log"))) -ge $((resumed * 2)) ]; then
                back=1
                break
            fi
            sleep 0.01
        done
        echo "$round $back $((($(date +%s%N) - killed_at) / 1000000))" >>"$dir/rounds"
        sleep "${KILL_PLAY_SECONDS:-2}"
    done
    kill -USR1 "$lg"
    wait "$lg"
    echo "load run: exit $?" >>"$dir/loadgen.result"
    stop_server "$work/kill9-sigterm.out" || status=1
    # A key stored twice, or after a later one of its seat, would be played twice in every replay (these
    # players only type: no click walks keys of one number).
    local doubled
    doubled=$(sqlite3 "$database" "SELECT count(*) FROM (SELECT sequence - lag(sequence) OVER (PARTITION BY room,
        seat ORDER BY n) AS step FROM match_keys) WHERE step <= 0")
    local left
    left=$(leftovers VIIVARUUTU_FAULT_ROUND=kill9)

    # Each round passes when all came back and none of its matches ended or failed to be resumed.
    unfinished=0 resumed=0 not_resumed=0 ended=0
    while read -r round back _; do
        log="$dir/server-$round.err"
        count=$(sed -n 's/.* event=resuming matches=\([0-9]*\).*/\1/p' "$log" | head -n 1)
        unfinished=$((unfinished + ${count:-0}))
        resumed=$((resumed + $(events match_resumed "$log")))
        not_resumed=$((not_resumed + $(events match_resume_failed "$log")))
        diverged=$(grep -c ' event=match_ended .*reason="the stored match does not replay' "$log")
        ended=$((ended + diverged))
        [ "$back" -eq 1 ] && [ "$(events match_resume_failed "$log")" -eq 0 ] && [ "$diverged" -eq 0 ] &&
            passed=$((passed + 1))
    done <"$dir/rounds"
    local result="$dir/loadgen.result" players matches per_round
    players=$(grep "^players back in their seats:" "$result")
    matches=$(grep "^matches back with both players:" "$result")
    per_round=$(awk '$2 == 1 { print $3 }' "$dir/rounds" | sort -n |
        awk '{ v[NR] = $1 } END { k = int(NR * 0.99); if (k < 1) k = 1
                                  if (NR) printf "%d / %d / %d", v[int((NR + 1) / 2)], v[k], v[NR] }')
    row "server and its matches killed (-9)" "$kill_rounds" "$passed" \
        "$kill_matches matches: $resumed resumed of $unfinished unfinished, $not_resumed not; $ended ended as not replaying"
    row "" "" "" "each match's both players back in $(echo "$matches" | sed -n 's/.*back p50 \(.*\)/p50 \1/p')"
    row "" "" "" "each player back in $(echo "$players" | sed -n 's/.*seat p50 \(.*\)/p50 \1/p'), $(echo "$players" |
        sed -n 's/.*times, \([0-9]*\) still away.*/\1/p') away at the end"
    row "" "" "" "all back, from the kill: p50 / p99 / max ${per_round:--} ms a round (polled every 10 ms)"
    row "" "" "" "keys lost $(sed -n 's/.*lost \([0-9]*\)  pictures.*/\1/p' "$result") of $(sed -n \
        's/^keys: sent \([0-9]*\),.*/\1/p' "$result") typed, $doubled stored twice or out of order"
    grep -q "load run: exit 0" "$result" || { status=1; grep -v '^viivaruutu-loadgen: match' "$result"; grep -m 5 '^viivaruutu-loadgen: match' "$result"; }
    [ "$passed" -eq "$kill_rounds" ] && [ "$doubled" = 0 ] && [ -z "$left" ] || status=1
    echo "$matches" | grep -q ", $kill_rounds to $kill_rounds a match" || status=1
    [ -z "$left" ] || echo "kill -9 rounds left behind: $left"
    return "$status"
}

row() { printf '%-40s %6s %6s  %s\n' "$@"; }

if [ "${FAULT:-all}" = kill9 ]; then
    echo "== $kill_rounds rounds of kill -9 of the server and its matches under $kill_matches matches"
    echo
    echo "== figures (times in ms)"
    row "fault" "rounds" "passed" "figures"
    failed=0
    kills || failed=1
    left=$(leftovers "$mark")
    [ -z "$left" ] || failed=1
    echo "processes of the run left behind: $(echo "$left" | grep -c . || true)${left:+: $left}"
    if [ "$failed" -eq 0 ]; then echo "bench-faults: every round passed"; else echo "bench-faults: FAILED"; fi
    exit "$failed"
fi

echo "== $rounds rounds of each fault test, $rounds floods of $flood connection attempts, $rounds players" \
    "who stop reading and $((rounds * 5)) whose connection is cut, the kinds at once"
for kind in "${!kinds[@]}"; do
    "$tests" --gtest_filter="${kinds[$kind]}" --gtest_repeat="$rounds" >"$work/$kind.out" 2>&1 &
done
floods &
stalls &
cuts &
wait
for kind in "${!kinds[@]}"; do
    grep -q "^\[  FAILED  \]" "$work/$kind.out" && grep -B 20 "^\[  FAILED  \]" "$work/$kind.out" | head -n 60
done
flood_passed=$(cat "$work/flood.passed")

left=$(leftovers "$mark")

# The flood's figures over the rounds: smallest and largest of a number matched by the pattern.
range() {
    cat "$work"/flood-*.out | sed -n "s/.*$1.*/\\1/p" | sort -n | awk '
        NR == 1 { low = $1 } { high = $1 } END { if (NR == 0) print "-"; else if (low == high) print low; else print low "-" high }'
}

failed=0
echo
echo "== figures (times in ms: median / largest; measured by polling every 5 ms)"
row "fault" "rounds" "passed" "figures"
read -r n ok median most < <(figures match-killed-told "$work/killed.out")
row "match process killed" "$rounds" "$(passed "${kinds[killed]}" "$work/killed.out")" \
    "its two players told and ended in $median / $most; reaped, the other match plays on"
read -r n ok median most < <(figures client-killed-away "$work/dropout.out")
read -r _ _ bmedian bmost < <(figures client-back "$work/dropout.out")
row "player killed mid-match, comes back" "$rounds" "$(passed "${kinds[dropout]}" "$work/dropout.out")" \
    "seen away in $median / $most, back in the same seat in $bmedian / $bmost"
row "hostile and malformed connections" "$rounds" "$(passed "${kinds[hostile]}" "$work/hostile.out")" \
    "8 bad handshakes and messages closed with their reasons, 7 broken frames closed, 2,000 connections opened and dropped"
read -r n ok median most < <(figures silent-closed "$work/timeouts.out")
read -r _ _ hmedian hmost < <(figures half-open-closed "$work/timeouts.out")
row "silent and half-open connections" "$rounds" "$(passed "${kinds[timeouts]}" "$work/timeouts.out")" \
    "closed at the 1 s handshake timeout in $median / $most and $hmedian / $hmost"
read -r n ok median most < <(figures unread-closed "$work/unread.out")
row "player types, never reads" "$rounds" "$(passed "${kinds[unread]}" "$work/unread.out")" \
    "cut off and its seat away in $median / $most (idle timeout 2 s in the test)"
read -r n ok median most < <(figures sigterm-exit "$work"/*.out)
read -r _ _ tmedian tmost < <(figures sigterm-told "$work/killed.out")
row "SIGTERM to the server" "$n" "$ok" "exit 0 in $median / $most; its players told in $tmedian / $tmost"
row "$flood connections from one address" "$rounds" "$flood_passed" \
    "refused $(range 'answered, \([0-9]*\) refused'), answered $(range ', \([0-9]*\) answered') in $(range 'attempts in \([0-9.]*\) s') s, at most $(range 'at most \([0-9]*\) open') open at once (limit $connection_limit)"
row "" "" "" "new matches made $(range ': \([0-9]*\) made') of 20 (limit $new_match_limit); the 8 matches playing meanwhile"
row "" "" "" "lost $(range 'lost \([0-9]*\)  pictures') keys, $(range 'during the flood and taken: \([0-9]*\)') typed during the flood, key to picture p99 $(range 'taken: [0-9]*, key to picture p50 [0-9.]* ms, p99 \([0-9.]*\) ms') ms"
for kind in silent "typing on"; do
    line=$(grep "stopped reading, $kind:" "$work/stalls.result")
    stalled=$(echo "$line" | sed -n 's/.*: \([0-9]*\), the others.*/\1/p')
    told=$(echo "$line" | sed -n 's/.*away: \([0-9]*\).*/\1/p')
    after=$(echo "$line" | sed -n 's/.*after \(.*\)/\1/p')
    if [ -n "$after" ]; then after="closed, the other told it is away, after $after"; fi
    row "player stops reading, $kind" "${stalled:-0}" "${told:-0}" "${after:-not closed within $stall_seconds s}"
    [ -n "$stalled" ] && [ "$stalled" = "$told" ] || failed=1
done
row "" "" "" "the matches beside them and the other players lost $(sed -n 's/.*lost \([0-9]*\)  pictures.*/\1/p' \
    "$work/stalls.result") keys"
grep -q "stall run: exit 0" "$work/stalls.result" || { failed=1; cat "$work/stalls.result"; }
line=$(grep "connections cut mid-match:" "$work/cuts.result")
cut=$(echo "$line" | sed -n 's/.*mid-match: \([0-9]*\),.*/\1/p')
back=$(echo "$line" | sed -n 's/.*seats: \([0-9]*\),.*/\1/p')
row "connection cut mid-match, comes back" "${cut:-0}" "${back:-0}" \
    "back in its seat by itself in $(echo "$line" | sed -n 's/.*, in \(.*\)/\1/p' | sed 's/, / \/ /g')"
row "" "" "" "keys lost $(sed -n 's/.*lost \([0-9]*\)  pictures.*/\1/p' "$work/cuts.result") of $(sed -n \
    's/^keys: sent \([0-9]*\),.*/\1/p' "$work/cuts.result") typed, the 4 matches beside them too"
[ -n "$cut" ] && [ "$cut" = "$back" ] && [ "$cut" -eq $((rounds * 5)) ] || failed=1
grep -q "cut run: exit 0" "$work/cuts.result" || { failed=1; cat "$work/cuts.result"; }
grep -q "left behind: 0" "$work/cuts.result" || failed=1
grep -q "left behind: 0" "$work/stalls.result" || failed=1
kills || failed=1
left=$(leftovers "$mark")
echo "processes of the run left behind: $(echo "$left" | grep -c . || true)${left:+: $left}"

for kind in "${!kinds[@]}"; do
    [ "$(passed "${kinds[$kind]}" "$work/$kind.out")" -eq "$rounds" ] || failed=1
done
[ "$flood_passed" -eq "$rounds" ] && [ -z "$left" ] || failed=1
if [ "$failed" -eq 0 ]; then echo "bench-faults: every round passed"; else echo "bench-faults: FAILED"; fi
exit "$failed"
