#!/usr/bin/env bash
# `cmake --install` under a prefix of its own: the programs, the desktop entry naming the game there, the
# icons at each size, the manual pages and the AppStream metainfo.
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
[ -x "$prefix/bin/viivaruutu-headless" ] || fail "no headless runner in bin"
for size in 16 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/viivaruutu.png
    [ -f "$icon" ] || { fail "no icon of $size pixels"; continue; }
    if command -v identify >/dev/null; then
        [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "the $size-pixel icon is $(identify -format '%wx%h' "$icon")"
        # Drawn by the game: the crosses' red and the noughts' green of the default palette are in it.
        colours=$(convert "$icon" -unique-colors txt:- 2>/dev/null)
        grep -qi '#FF5555' <<<"$colours" && grep -qi '#00AA00' <<<"$colours" || fail "the $size-pixel icon lacks a player's colour"
    fi
done
for page in viivaruutu viivaruutu-headless viivaruutu-server viivaruutu-match; do
    man=$prefix/share/man/man6/$page.6.gz
    [ -f "$man" ] || { fail "no manual page $page(6)"; continue; }
    # The page renders, and names itself.
    if command -v man >/dev/null; then
        text=$(MANWIDTH=200 man -l "$man" 2>/dev/null)
        grep -q "^NAME" <<<"$text" || fail "$page(6) does not render"
        # Every other page it refers to is in its SEE ALSO.
        see_also=$(sed -n '/^SEE ALSO/,$p' <<<"$text")
        for other in $(grep -oE 'viivaruutu(-[a-z]+)?\(6\)' <<<"$text" | sort -u); do
            [ "$other" = "$page(6)" ] || grep -qF -- "$other" <<<"$see_also" || fail "$page(6) refers to $other, which its SEE ALSO lacks"
        done
        # Every option the program's --help names is described.
        for option in $("$build/$page" --help | grep -oE -- '(^ +|[[(|] ?|,)--[a-z][a-z-]*' | grep -oE -- '--[a-z-]+' | sort -u); do
            grep -qE -- "^ +(-h, )?$option( |$)" <<<"$text" || fail "$page(6) does not describe $option"
        done
    fi
done
# The documents the manual pages refer to are where the pages say.
for doc in $(zcat "$prefix"/share/man/man6/*.6.gz 2>/dev/null | sed 's/\\&//g' | grep -oE '/usr/share/doc/viivaruutu/[a-z]+\.md' | sort -u); do
    [ -f "$prefix/share/doc/viivaruutu/${doc##*/}" ] || fail "a manual page refers to $doc, which is not installed"
done
metainfo=$prefix/share/metainfo/fi.tervaskanto.viivaruutu.metainfo.xml
[ -f "$metainfo" ] || fail "no metainfo"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" >/dev/null || fail "the metainfo is not valid: $(appstreamcli validate --no-net "$metainfo")"
    grep -q "<launchable type=\"desktop-id\">viivaruutu.desktop</launchable>" "$metainfo" || fail "the metainfo names another desktop entry"
fi
[ "$failures" -eq 0 ] && echo passed
exit $((failures > 0))
