#!/usr/bin/env bash
# The built Debian package unpacked into a folder of its own, as dpkg would install it, and its server
# started by the ExecStart line of its own systemd unit (the folders of the line moved into that folder):
# the service must come up, serve the page it names, and leave when told.
#   deb_test.sh PACKAGE_DIR
set -u
deb=$(ls "$1"/viivaruutu_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "FAIL: no package in $1"; exit 1; }
root=$(mktemp -d)
server=
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$root"; }
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb cannot unpack $deb"; exit 1; }
unit=$(ls "$root"/usr/lib/systemd/system/viivaruutu-server.service "$root"/lib/systemd/system/viivaruutu-server.service 2>/dev/null | head -1)
[ -n "$unit" ] || { echo "FAIL: the package has no server unit"; exit 1; }
line=$(sed -n 's/^ExecStart=//p' "$unit")
[ -n "$line" ] || { echo "FAIL: the unit has no ExecStart line"; exit 1; }
# Every absolute path of the line is the package's own, so each is looked for in the unpacked folder.
read -r -a words <<<"$line"
for i in "${!words[@]}"; do
    case "${words[$i]}" in
        /*) [ -e "$root${words[$i]}" ] || fail "the unit names ${words[$i]}, which the package does not ship"
            words[$i]=$root${words[$i]} ;;
    esac
done
# A free loopback port in place of the unit's.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
for i in "${!words[@]}"; do
    [ "${words[$i]}" = --listen ] && words[$((i + 1))]=127.0.0.1:$port
done
# The match host is found beside the server, as in /usr/games.
# The matches are kept where systemd's StateDirectory= would put them.
mkdir -p "$root/state"
STATE_DIRECTORY="$root/state" "${words[@]}" 2>"$root/server.log" &
server=$!
page=
for _ in $(seq 50); do
    page=$(python3 - "$port" <<'PY' 2>/dev/null
import sys, urllib.request
print(urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[1]}/", timeout=2).read().decode())
PY
) && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
if ! kill -0 "$server" 2>/dev/null; then
    fail "the server the unit starts exited: $(tail -3 "$root/server.log")"
elif ! grep -q "Viivaruutu 2" <<<"$page"; then
    fail "the server the unit starts does not serve the page at /"
fi
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
server=
[ "$failures" -eq 0 ] && echo passed
exit $((failures > 0))
