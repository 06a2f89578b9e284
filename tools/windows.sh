#!/usr/bin/env bash
# The Windows build, cross-compiled with Debian's mingw-w64 toolchain (tools/setup.sh installs it first).
#   bash tools/windows.sh build   the libraries from Debian's source packages (once, kept under
#                                 build-windows/), then the game, the runner and the brain, packed into
#                                 build-windows/viivaruutu-2.0-win64.zip
#   bash tools/windows.sh test    the zip unpacked into a folder of its own and tried under wine: the
#                                 runner's end-to-end tests, and the window on Xvfb taking keys
# JOBS=N limits the builds to N jobs at once (by default one a processor).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-windows
prefix=$out/prefix
sources=$out/sources
jobs=${JOBS:-$(nproc)}
host=x86_64-w64-mingw32
version=2.0
zip_name=viivaruutu-$version-win64

# The libraries, each by its Debian source package and the version built; a library is built again only
# when its version here changes.
libraries=(zlib=1:1.2.13.dfsg-1 libpng1.6=1.6.39-2+deb12u5 libwebp=1.2.4-0.2+deb12u1 libsdl2=2.26.5+dfsg-1)

log() { printf 'windows: %s\n' "$*" >&2; }

# The source tree of package=version, unpacked with Debian's patches applied; echoes its folder.
unpack() {
    local package=${1%%=*} version=${1#*=}
    local upstream=${version#*:}
    local folder=$sources/$package-${upstream%-*}
    if [ ! -d "$folder" ]; then
        mkdir -p "$sources"
        # dpkg-source says that it cannot check the signature without Debian's keyring; apt-get has checked
        # the files against the archive's signed index already. What it says is shown only when it fails.
        (cd "$sources" && apt-get source -qq --download-only "$package=$version" >&2 &&
            dpkg-source -q -x "${package}_${upstream}.dsc" "$folder" >"$folder.log" 2>&1) ||
            { cat "$folder.log" >&2 2>/dev/null; exit 1; }
    fi
    echo "$folder"
}

# cmake_library SOURCE BUILD [options...]: a library's own CMake build, installed into the prefix.
cmake_library() {
    local source=$1 build=$2
    shift 2
    cmake -Wno-dev -S "$source" -B "$build" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DVIIVARUUTU_WINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$build" -j "$jobs" >/dev/null
    cmake --install "$build" >/dev/null
}

build_zlib() {
    # The static library alone, from zlib's sources as they stand (Debian's tree has no makefile for MinGW).
    local source build=$out/libs/zlib
    source=$(unpack "$1")
    rm -rf "$build" && mkdir -p "$build"
    for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees \
        uncompr zutil; do
        $host-gcc -O2 -c "$source/$c.c" -o "$build/$c.o"
    done
    $host-ar rcs "$build/libz.a" "$build"/*.o
    install -D -m 644 "$build/libz.a" "$prefix/lib/libz.a"
    install -D -m 644 -t "$prefix/include" "$source/zlib.h" "$source/zconf.h"
}

build_libpng1.6() {
    cmake_library "$(unpack "$1")" "$out/libs/libpng" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$prefix"
}

build_libwebp() {
    local tools=()
    for t in ANIM_UTILS CWEBP DWEBP GIF2WEBP IMG2WEBP VWEBP WEBPINFO WEBPMUX EXTRAS; do tools+=("-DWEBP_BUILD_$t=OFF"); done
    cmake_library "$(unpack "$1")" "$out/libs/libwebp" -DBUILD_SHARED_LIBS=OFF "${tools[@]}"
}

build_libsdl2() {
    # SDL as the DLL that Windows programs ship beside them.
    cmake_library "$(unpack "$1")" "$out/libs/libsdl2" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF
}

build_libraries() {
    mkdir -p "$prefix"
    for library in "${libraries[@]}"; do
        local package=${library%%=*} stamp=$prefix/.built-${library%%=*}
        [ "$(cat "$stamp" 2>/dev/null)" = "$library" ] && continue
        log "building $library"
        local started=$SECONDS
        "build_$package" "$library"
        echo "$library" >"$stamp"
        log "built $package in $((SECONDS - started)) s"
    done
}

# The header-only libraries come from this machine's own packages: CLI11 and Boost (its Beast and Asio).
# CLI11's own CMake file would name /usr/include, where this machine's C library lies, so it has one of the
# prefix's.
link_headers() {
    mkdir -p "$prefix/include" "$prefix/lib/cmake/CLI11"
    for h in CLI boost; do ln -sfn "/usr/include/$h" "$prefix/include/$h"; done
    cat >"$prefix/lib/cmake/CLI11/CLI11Config.cmake" <<EOF
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "$prefix/include")
EOF
}

build_programs() {
    cmake -S . -B "$out/game" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DVIIVARUUTU_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DVIIVARUUTU_TESTS=OFF \
        -DVIIVARUUTU_WERROR=ON >/dev/null
    cmake --build "$out/game" -j "$jobs" --target viivaruutu viivaruutu-headless pbrain-viivaruutu
}

# The DLLs a program imports that Windows itself does not have.
imported_dlls() {
    $host-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p' | tr -d '\r'
}

pack() {
    local folder=$out/$zip_name
    rm -rf "$folder" "$out/$zip_name.zip"
    mkdir -p "$folder"
    cp "$out/game/viivaruutu.exe" "$out/game/viivaruutu-headless.exe" "$out/game/pbrain-viivaruutu.exe" "$folder/"
    cp "$prefix/bin/SDL2.dll" "$folder/"
    $host-strip "$folder"/*.exe "$folder"/*.dll
    sed 's/$/\r/' packaging/windows/README.txt >"$folder/README.txt"
    # The notices that the libraries' and the font's licences ask a binary to carry.
    mkdir -p "$folder/licences"
    for library in "${libraries[@]}"; do
        sed 's/$/\r/' "$(unpack "$library")/debian/copyright" >"$folder/licences/${library%%=*}.txt"
    done
    sed 's/$/\r/' /usr/share/doc/libcli11-dev/copyright >"$folder/licences/cli11.txt"
    zcat /usr/share/doc/console-setup-linux/copyright.fonts.gz | sed 's/$/\r/' >"$folder/licences/vga-font.txt"
    # Every DLL a program or a shipped DLL imports is shipped, or is one of Windows' own.
    local missing=()
    for file in "$folder"/*.exe "$folder"/*.dll; do
        while read -r dll; do
            [ -e "$folder/$dll" ] && continue
            case "${dll,,}" in
                kernel32.dll | user32.dll | gdi32.dll | winmm.dll | imm32.dll | ole32.dll | oleaut32.dll | \
                    version.dll | advapi32.dll | setupapi.dll | shell32.dll | ws2_32.dll | mswsock.dll | \
                    msvcrt.dll | api-ms-win-*) ;;
                *) missing+=("$(basename "$file"): $dll") ;;
            esac
        done < <(imported_dlls "$file")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        printf 'windows: a DLL the zip lacks: %s\n' "${missing[@]}" >&2
        exit 1
    fi
    (cd "$out" && zip -q -r "$zip_name.zip" "$zip_name")
    ls -l "$out/$zip_name.zip"
}

case "${1:-}" in
    build)
        started=$SECONDS
        build_libraries
        link_headers
        build_programs
        pack
        log "done in $((SECONDS - started)) s"
        ;;
    test)
        exec bash tools/windows_test.sh "$out/$zip_name.zip"
        ;;
    *)
        echo "usage: bash tools/windows.sh build|test" >&2
        exit 2
        ;;
esac
