#!/usr/bin/env bash
# `cmake --install` under a prefix of its own: the game, the desktop entry naming it there, and the icon.
#   install_test.sh BUILD_DIR
set -u
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
[ -x "$prefix/bin/viivaruutu" ] || fail "no game in bin"
entry=$prefix/share/applications/viivaruutu.desktop
[ -f "$entry" ] || fail "no desktop entry"
grep -qx "Exec=$prefix/bin/viivaruutu" "$entry" || fail "the entry does not start the installed game: $(grep Exec "$entry")"
grep -qx "Icon=viivaruutu" "$entry" || fail "the entry names no icon"
icon=$prefix/share/icons/hicolor/128x128/apps/viivaruutu.png
[ -f "$icon" ] || fail "no icon"
if command -v identify >/dev/null; then
    [ "$(identify -format '%wx%h' "$icon")" = "128x128" ] || fail "the icon is not 128 x 128"
fi
[ "$failures" -eq 0 ] && echo passed
exit $((failures > 0))
