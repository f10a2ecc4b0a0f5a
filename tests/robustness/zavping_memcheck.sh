#!/usr/bin/env bash
# Usage: zavping_memcheck.sh ZAV_VIRTUAL_ADAPTER ZAVPING
# zavping's connect, 200 sends and disconnect under valgrind memcheck against
# a virtual adapter in a private runtime directory: any memory error or any
# block definitely lost fails. Exits 77 (skipped) without valgrind.
set -euo pipefail
adapter=$1 zavping=$2
if ! command -v valgrind >/dev/null; then
    echo "valgrind is not installed: skipped (scripts/install-packages installs it)"
    exit 77
fi
runtime=$(mktemp -d /tmp/zav-memcheck.XXXXXX)  # mode 0700: private
adapter_pid=
cleanup() {
    [ -n "$adapter_pid" ] && kill "$adapter_pid" 2>/dev/null && wait "$adapter_pid" 2>/dev/null
    rm -rf "$runtime"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$runtime

mkfifo "$runtime/said"
"$adapter" --quiet >"$runtime/said" &
adapter_pid=$!
# It says where it listens once it does.
read -r -t 10 line <"$runtime/said" || { echo "zav-virtual-adapter did not come up"; exit 1; }
case $line in *"listening at"*) ;; *) echo "zav-virtual-adapter: $line"; exit 1 ;; esac

valgrind --leak-check=full --error-exitcode=1 --errors-for-leak-kinds=definite \
    --show-leak-kinds=definite "$zavping" -n 200
