#!/usr/bin/env bash
# Installs the built tree (Linux), unpacks the Windows zip, or checks the
# Debian packages and unpacks them; then builds a plain C program against it
# the ways a user would, and runs it.
# Usage: consumer_test.sh linux BUILD_DIR | windows BUILD_DIR TOOLCHAIN_FILE | deb DEB_DIR [camtrack [depth]]
set -euo pipefail
mode=$1 build=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
adapter_pid=
cleanup() {
    if [ -n "$adapter_pid" ]; then
        kill "$adapter_pid" 2>/dev/null
        wait "$adapter_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# The programs package's maintainer scripts, run as dpkg runs them on install
# and removal, with a udevadm that only logs its arguments to $work/udevadm.log.
# Usage: run_maintainer_scripts CONTROL_DIR
run_maintainer_scripts() {
    local control=$1
    mkdir -p "$work/fakebin"
    printf '#!/bin/sh\necho "$*" >>"%s"\n' "$work/udevadm.log" >"$work/fakebin/udevadm"
    chmod +x "$work/fakebin/udevadm"
    PATH=$work/fakebin:$PATH "$control/postinst" configure
    PATH=$work/fakebin:$PATH "$control/postrm" remove
}

case "$mode" in
linux)
    prefix=$work/prefix
    cmake --install "$build" --prefix "$prefix" >/dev/null
    echo "-- the examples the help texts point to"
    for example in padmap-desk.toml tracker.c tracker.py; do
        [ -f "$prefix/share/doc/zavcore/examples/$example" ] || fail "no share/doc/zavcore/examples/$example"
    done
    "$prefix/bin/padmap" --help | tr '\n' ' ' | grep -q "share/doc/zavcore/examples/ of the unpacked archive" ||
        fail "padmap --help does not point to the installed examples"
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
    [ -f "$root/share/doc/zavcore/examples/padmap-desk.toml" ] || fail "no examples in the zip"
    echo "-- the programs in the zip start beside the library"
    for program in zavping padmap; do
        wine "$root/bin/$program.exe" --help </dev/null | grep -q "^Usage: $program" || fail "$program.exe from the zip"
    done
    ;;
deb)
    shopt -s nullglob
    debs=("$build"/*.deb)
    with_camtrack=${3:-}
    with_depth=${4:-}
    expected=3
    [ -z "$with_camtrack" ] || expected=4
    [ ${#debs[@]} -eq $expected ] || fail "expected $expected packages in $build, found: ${debs[*]}"
    echo "-- lintian: errors and warnings fail"
    lintian --fail-on error,warning "${debs[@]}"

    # Each package's file and list of paths, all unpacked into one root.
    declare -A deb
    root=$work/root
    mkdir "$work/lists"
    for d in "${debs[@]}"; do
        name=$(dpkg-deb -f "$d" Package)
        deb[$name]=$d
        dpkg-deb --fsys-tarfile "$d" | tar -t | sed 's|^\./||' >"$work/lists/$name"
        dpkg-deb -x "$d" "$root"
    done
    lib=usr/lib/$(cc -print-multiarch)
    soname=$(objdump -p "$root/$lib/libZAVcore.so" | awk '$1 == "SONAME" { print $2 }')
    [ -n "$soname" ] || fail "no $lib/libZAVcore.so with a SONAME"
    runtime=$(echo "${soname%%.so.*}" | tr '[:upper:]' '[:lower:]')${soname##*.so.}
    echo "-- SONAME $soname: runtime package $runtime"

    echo "-- each file in its package, and in no other"
    while read -r package path; do
        owners=$(cd "$work/lists" && { grep -l -x -F "$path" -- * || true; } | tr "\n" " ")
        [ -n "$package" ] || continue
        [ "$owners" = "$package " ] || fail "$path should be in $package alone, is in: ${owners:-none}"
    done <<EOF
$runtime $lib/$soname
libzavcore-dev usr/include/zavcore.h
libzavcore-dev $lib/libZAVcore.so
libzavcore-dev $lib/pkgconfig/zavcore.pc
libzavcore-dev $lib/cmake/ZAVcore/ZAVcoreConfig.cmake
zavcore-tools usr/bin/padbridge
zavcore-tools usr/bin/padmap
zavcore-tools usr/bin/trackfeed
zavcore-tools usr/bin/zavping
zavcore-tools usr/bin/zav-virtual-adapter
zavcore-tools usr/bin/zav-uhid-adapter
zavcore-tools usr/lib/udev/rules.d/70-zav-adapter.rules
zavcore-tools usr/share/doc/zavcore-tools/examples/padmap-desk.toml
zavcore-tools usr/share/doc/zavcore-tools/examples/tracker.c
zavcore-tools usr/share/doc/zavcore-tools/examples/tracker.py
zavcore-tools usr/share/man/man1/padbridge.1.gz
zavcore-tools usr/share/man/man1/padmap.1.gz
zavcore-tools usr/share/man/man1/trackfeed.1.gz
zavcore-tools usr/share/man/man1/zavping.1.gz
zavcore-tools usr/share/man/man1/zav-virtual-adapter.1.gz
zavcore-tools usr/share/man/man1/zav-uhid-adapter.1.gz
${with_camtrack:+camtrack usr/bin/camtrack}
${with_camtrack:+camtrack usr/share/man/man1/camtrack.1.gz}
${with_camtrack:+camtrack usr/share/doc/camtrack/examples/camtrack.toml}
${with_camtrack:+camtrack usr/share/doc/camtrack/copyright}
EOF

    echo "-- each manual page made from its program's help"
    for program in padbridge padmap trackfeed zavping zav-virtual-adapter zav-uhid-adapter $with_camtrack; do
        page=$(zcat "$root/usr/share/man/man1/$program.1.gz")
        grep -q "^\.SH SYNOPSIS" <<<"$page" || fail "$program.1 has no synopsis"
        grep -q -F "$program" <<<"$page" || fail "$program.1 does not name $program"
    done
    LD_LIBRARY_PATH=$root/$lib "$root/usr/bin/padmap" --help | tr '\n' ' ' |
        grep -q "examples/padmap-desk.toml, installed in /usr/share/doc/zavcore-tools/examples/" ||
        fail "padmap --help does not point to the packaged examples"
    if [ -n "$with_camtrack" ]; then
        "$root/usr/bin/camtrack" --help | tr -s '\n ' ' ' |
            grep -q "examples/camtrack.toml, installed in /usr/share/doc/camtrack/examples/" ||
            fail "camtrack --help does not point to its packaged example"
    fi

    echo "-- the runtime package leaves ldconfig to its trigger"
    dpkg-deb -e "${deb[$runtime]}" "$work/runtime-control"
    for script in postinst postrm; do
        [ ! -e "$work/runtime-control/$script" ] || fail "$runtime has a $script: $(cat "$work/runtime-control/$script")"
    done
    grep -q -x "activate-noawait ldconfig" "$work/runtime-control/triggers" || fail "$runtime has no ldconfig trigger"

    echo "-- dependencies"
    version=$(dpkg-deb -f "${deb[$runtime]}" Version)
    while read -r package needs; do
        [ -n "$package" ] || continue
        depends=$(dpkg-deb -f "${deb[$package]}" Depends)
        grep -q -F "$needs" <<<"$depends" || fail "$package does not depend on $needs: $depends"
    done <<EOF
$runtime libc6 (>=
libzavcore-dev $runtime (= $version)
zavcore-tools $runtime (= $version)
zavcore-tools libc6 (>=
${with_camtrack:+camtrack libopencv-core}
${with_depth:+camtrack libfreenect0.5}
EOF
    for name in "${!deb[@]}"; do echo "   $name: $(dpkg-deb -f "${deb[$name]}" Depends)"; done

    dpkg-deb -e "${deb[zavcore-tools]}" "$work/control"
    echo "-- maintainer scripts without udev: nothing to do"
    if [ -S /run/udev/control ]; then
        echo "   (udev runs here: case skipped)"
    else
        run_maintainer_scripts "$work/control"
        [ ! -e "$work/udevadm.log" ] || fail "udevadm called without udev: $(cat "$work/udevadm.log")"
    fi
    echo "-- maintainer scripts with udev running: rules reloaded on install and removal"
    if unshare -m true 2>/dev/null; then
        export work
        export -f run_maintainer_scripts
        # A private /run in which udev's control socket exists.
        unshare -m --propagation private bash -euo pipefail <<'SH'
mount -t tmpfs tmpfs /run
mkdir /run/udev
python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("/run/udev/control")'
run_maintainer_scripts "$work/control"
SH
        calls="control --reload-rules
trigger --subsystem-match=hidraw --action=change"
        [ "$(cat "$work/udevadm.log")" = "$calls"$'\n'"$calls" ] ||
            fail "udevadm calls on install and removal: $(cat "$work/udevadm.log")"
    else
        echo "   (no private mount namespace here: case skipped)"
    fi

    echo "-- pkg-config zavcore from the unpacked packages"
    # shellcheck disable=SC2046
    cc -std=c11 -Wall -Wextra -Werror -pedantic "$here/consumer/consumer.c" -o "$work/consumer-pc" \
        $(PKG_CONFIG_PATH=$root/$lib/pkgconfig PKG_CONFIG_SYSROOT_DIR=$root pkg-config --cflags --libs zavcore)
    echo "-- find_package(ZAVcore CONFIG) from the unpacked packages"
    cmake -S "$here/consumer" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null
    cmake --build "$work/cmake" >/dev/null

    echo "-- both connect to the packaged zav-virtual-adapter and send"
    export XDG_RUNTIME_DIR=$work/run LD_LIBRARY_PATH=$root/$lib
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    mkfifo "$work/said"
    "$root/usr/bin/zav-virtual-adapter" --quiet --frames-out "$work/frames" >"$work/said" &
    adapter_pid=$!
    # It says where it listens once it does.
    read -r -t 10 line <"$work/said" || fail "zav-virtual-adapter did not come up"
    case $line in *"listening at"*) ;; *) fail "zav-virtual-adapter: $line" ;; esac
    for consumer in "$work/consumer-pc" "$work/cmake/consumer"; do "$consumer" connect; done
    pressed=$(grep -c -x "F7 FF 01 01 01 01" "$work/frames" || true)
    [ "$pressed" -eq 2 ] || fail "the adapter got $pressed frames with button 10 pressed, not 2: $(cat "$work/frames")"
    ;;
*)
    echo "usage: $0 linux BUILD_DIR | windows BUILD_DIR TOOLCHAIN_FILE | deb DEB_DIR" >&2
    exit 2
    ;;
esac
