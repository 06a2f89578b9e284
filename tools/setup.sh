#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks, builds, and plays the game or runs every test.
#   bash tools/setup.sh play    build and start the game in a window
#   bash tools/setup.sh test    build with warnings as errors and run every test (the browser tests too
#                               where the web tools are)
#   bash tools/setup.sh web     build the web page into build-web/site
#   bash tools/setup.sh web-tools   install the web build's and the browser tests' tools
#   bash tools/setup.sh format  check that the C++ sources are laid out as .clang-format says
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make pkg-config libsdl2-dev libpng-dev libwebp-dev scdoc dpkg-dev appstream zlib1g-dev libboost-dev libgtest-dev xvfb xdotool x11-utils imagemagick libx11-dev libxfixes-dev python3
    libcli11-dev libinih-dev console-setup-linux openbox)

# The web build and its browser tests: Emscripten, Chromium (and a font for the page's text screen), Node.
web_packages=(emscripten chromium fonts-dejavu-core)

# Installs the packages named, or without names the ones above.
install_missing() {
    local wanted=("$@")
    [ ${#wanted[@]} -gt 0 ] || wanted=("${packages[@]}")
    local missing=()
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# build DIR [cmake options...] [-- targets...]: configures DIR and builds the targets named, or all of them.
build() {
    local dir=$1
    shift
    local options=() targets=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    targets=("$@")
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
    cmake --build "$dir" -j "$(nproc)" ${targets[@]:+--target "${targets[@]}"}
}

# Debian's Node and npm unless a Node with npm is there already (another Node also satisfies Emscripten).
install_web_tools() {
    install_missing "${web_packages[@]}"
    command -v npm >/dev/null || install_missing nodejs npm
}

web_tools_present() {
    command -v emcmake >/dev/null && command -v npm >/dev/null && [ -x /usr/bin/chromium ]
}

# The page, its script and its module into build-web/site. Emscripten's Node tools need Debian's Node modules.
build_web() {
    export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
    emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=MinSizeRel "$@" >/dev/null
    cmake --build build-web -j "$(nproc)"
}

# The browser tests, against the headless runner in build/.
test_web() {
    build_web -DVIIVARUUTU_WERROR=ON
    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error && node --test web.test.mjs)
}

case "${1:-}" in
    play)
        install_missing
        # Only the game and what it links: the tests, the tools and the icon wait for `test`.
        build build -- viivaruutu
        exec ./build/viivaruutu
        ;;
    test)
        install_missing
        build build -DVIIVARUUTU_WERROR=ON
        ctest --test-dir build --output-on-failure -j "$(nproc)"
        if web_tools_present; then
            test_web
        else
            echo "No web tools (bash tools/setup.sh web-tools installs them): the browser tests did not run"
        fi
        ;;
    web)
        install_missing emscripten python3 console-setup-linux
        build_web
        echo "The page is in build-web/site; make serve-web serves it at http://127.0.0.1:8000/"
        ;;
    web-tools)
        install_web_tools
        ;;
    format)
        install_missing clang-format git
        bash tools/check_format.sh
        ;;
    *)
        echo "usage: bash tools/setup.sh play|test|web|web-tools|format" >&2
        exit 2
        ;;
esac
