#!/usr/bin/env bash
# Installs the built tree (Linux) or unpacks the Windows zip, then builds a
# plain C program against it the ways a user would, and runs it.
# Usage: consumer_test.sh linux BUILD_DIR | windows BUILD_DIR TOOLCHAIN_FILE
set -euo pipefail
mode=$1 build=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case "$mode" in
linux)
    prefix=$work/prefix
    cmake --install "$build" --prefix "$prefix" >/dev/null
    echo "-- find_package(ZAVcore CONFIG)"
    cmake -S "$here/consumer" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$work/cmake" >/dev/null
    LD_LIBRARY_PATH=$prefix/lib "$work/cmake/consumer"
    echo "-- pkg-config zavcore"
    # shellcheck disable=SC2046
    cc -std=c11 -Wall -Wextra -Werror -pedantic "$here/consumer/consumer.c" -o "$work/consumer-pc" \
        $(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs zavcore)
    LD_LIBRARY_PATH=$prefix/lib "$work/consumer-pc"
    ;;
windows)
    toolchain=$(realpath "$3")
    (cd "$build" && cpack -G ZIP -B "$work/pkg" >/dev/null)
    zip=$(ls "$work"/pkg/*.zip)
    echo "-- unpacking $(basename "$zip")"
    (cd "$work" && cmake -E tar xf "$zip")
    root=$(dirname "$(dirname "$(find "$work" -path '*/include/zavcore.h' -not -path "$work/pkg/*" | head -n 1)")")
    echo "-- find_package(ZAVcore CONFIG) with mingw-w64"
    cmake -S "$here/consumer" -B "$work/cmake" -G Ninja --toolchain "$toolchain" -DCMAKE_PREFIX_PATH="$root" >/dev/null
    cmake --build "$work/cmake" >/dev/null
    cp "$root/bin/ZAVcore.dll" "$work/cmake/"
    wine "$work/cmake/consumer.exe"
    ;;
*)
    echo "usage: $0 linux BUILD_DIR | windows BUILD_DIR TOOLCHAIN_FILE" >&2
    exit 2
    ;;
esac
