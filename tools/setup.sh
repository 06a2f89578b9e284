#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks, builds, and plays the game or runs every test.
#   bash tools/setup.sh play    build and start the game in a window
#   bash tools/setup.sh test    build with warnings as errors and run every test
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make pkg-config libsdl2-dev libpng-dev libgtest-dev xvfb xdotool x11-utils imagemagick)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)"
}

case "${1:-}" in
    play)
        install_missing
        build build
        exec ./build/viivaruutu
        ;;
    test)
        install_missing
        build build -DVIIVARUUTU_WERROR=ON
        ctest --test-dir build --output-on-failure -j "$(nproc)"
        ;;
    *)
        echo "usage: bash tools/setup.sh play|test" >&2
        exit 2
        ;;
esac
