#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks, builds, and plays the game or runs every test.
#   bash tools/setup.sh play    build the programs a player uses (the game, the runner, the server and its
#                               match host, the brain) and start the game in a window
#   bash tools/setup.sh test    build with warnings as errors and run every test: the C++ and end-to-end
#                               tests, then the browser tests against the web page
#   bash tools/setup.sh web     build the web page into build-web/site
#   bash tools/setup.sh web-tools   install the web build's and the browser tests' tools
#   bash tools/setup.sh deb     build the Debian package, the web page in it
#   bash tools/setup.sh format  check that the C++ sources are laid out as .clang-format says
#   bash tools/setup.sh windows       cross-build the Windows zip (build-windows/viivaruutu-2.0-win64.zip)
#   bash tools/setup.sh windows-test  try that zip under wine: the runner's end-to-end tests and the window
# JOBS=N limits every build to N jobs at once (by default one a processor).
set -euo pipefail
cd "$(dirname "$0")/.."

# xauth is only recommended by xvfb, yet xvfb-run needs it; file is what CPack asks of each program it packs;
# the store's tests forge old and foreign database files with sqlite3, and start postgresql and haproxy.
packages=(cmake g++ make pkg-config libsdl2-dev libpng-dev libwebp-dev scdoc dpkg-dev appstream zlib1g-dev libboost-dev libgtest-dev xvfb xauth xdotool xclip x11-utils imagemagick libx11-dev libxfixes-dev python3
    libcli11-dev console-setup-linux openbox file libsqlite3-dev sqlite3 libpq-dev libssl-dev postgresql haproxy)

jobs=${JOBS:-$(nproc)}
case "$jobs" in '' | *[!0-9]* | 0) echo "JOBS must be a number of jobs, 1 or more (got '$jobs')" >&2; exit 2 ;; esac

# The web build and its browser tests: Emscripten, terser for the page's scripts, Chromium (and a font for the
# page's text screen), Node.
web_packages=(emscripten node-terser chromium fonts-dejavu-core)

# The Windows build: Debian's mingw-w64 cross compilers (with the posix threads variant that std::thread
# needs), wine to try the programs, zip and unzip for the zip, and dpkg-dev to unpack the libraries' source
# packages.
windows_packages=(mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 zip unzip dpkg-dev)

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
    cmake --build "$dir" -j "$jobs" ${targets[@]:+--target "${targets[@]}"}
}

# Debian's Node and npm unless a Node with npm is there already (another Node also satisfies Emscripten).
install_web_tools() {
    install_missing "${web_packages[@]}"
    command -v npm >/dev/null || install_missing nodejs npm
}

# apt-get source needs source lines: the machine's own package lines again as deb-src lines, in files of
# their own (deb822 .sources files and the one-line sources.list alike).
add_source_lines() {
    local sudo=()
    grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/ && return 0
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] && sed 's/^Types: deb$/Types: deb-src/' "$f" && echo
    done | "${sudo[@]}" tee /etc/apt/sources.list.d/viivaruutu-deb-src.sources >/dev/null
    if grep -qs '^deb ' /etc/apt/sources.list; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
            "${sudo[@]}" tee /etc/apt/sources.list.d/viivaruutu-deb-src.list >/dev/null
    fi
    "${sudo[@]}" apt-get update -qq
}

web_tools_present() {
    command -v emcmake >/dev/null && command -v npm >/dev/null && [ -x /usr/bin/chromium ]
}

# The page, its script and its module into build-web/site. Emscripten's Node tools need Debian's Node modules.
build_web() {
    export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
    emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=MinSizeRel "$@" >/dev/null
    cmake --build build-web -j "$jobs"
}

# The browser tests, against the headless runner in build/.
test_web() {
    build_web -DVIIVARUUTU_WERROR=ON
    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error && node --test web.test.mjs)
}

# The Debian package, built as `make deb` describes, with the page its server unit serves.
build_deb() {
    local flags="DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get"
    build_web
    cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DVIIVARUUTU_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
        -DVIIVARUUTU_BINDIR=games \
        -DVIIVARUUTU_WEB_SITE="$PWD/build-web/site" \
        -DCMAKE_CXX_FLAGS="$(env $flags CPPFLAGS) $(env $flags CXXFLAGS)" \
        -DCMAKE_EXE_LINKER_FLAGS="$(env $flags LDFLAGS)" >/dev/null
    cmake --build build-deb -j "$jobs"
    (cd build-deb && cpack -G DEB >/dev/null)
    ls build-deb/package/*.deb
}

case "${1:-}" in
    play)
        install_missing
        # The programs a player uses, without the tests and the tools: the game, the headless runner, the
        # online server and its match host, and the brain for tournament managers.
        build build -- viivaruutu viivaruutu-headless viivaruutu-server viivaruutu-match pbrain-viivaruutu
        exec ./build/viivaruutu
        ;;
    test)
        # Every test: the browser tests too, so their tools are installed as well.
        install_missing
        install_web_tools
        build build -DVIIVARUUTU_WERROR=ON
        failed=()
        ctest --test-dir build --output-on-failure -j "$jobs" || failed+=("the C++ and end-to-end tests (ctest)")
        test_web || failed+=("the browser tests (tests/web)")
        if [ ${#failed[@]} -gt 0 ]; then
            printf 'FAILED: %s\n' "${failed[@]}" >&2
            exit 1
        fi
        echo "Every test passed: the C++ and end-to-end tests, and the browser tests"
        ;;
    deb)
        install_missing
        install_missing emscripten node-terser
        build_deb
        ;;
    web)
        install_missing emscripten node-terser python3 console-setup-linux
        build_web
        echo "The page is in build-web/site; make serve-web serves it at http://127.0.0.1:8000/"
        ;;
    web-tools)
        install_web_tools
        ;;
    windows)
        install_missing
        install_missing "${windows_packages[@]}"
        add_source_lines
        JOBS=$jobs bash tools/windows.sh build
        ;;
    windows-test)
        install_missing
        install_missing "${windows_packages[@]}"
        JOBS=$jobs bash tools/windows.sh test
        ;;
    format)
        install_missing clang-format git
        bash tools/check_format.sh
        ;;
    *)
        echo "usage: bash tools/setup.sh play|test|web|web-tools|deb|format|windows|windows-test" >&2
        exit 2
        ;;
esac
