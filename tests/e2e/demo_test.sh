#!/usr/bin/env bash
# The demo as a newcomer meets it: in an 80x24 terminal (a tmux of the test's
# own), with programs already built. Its own tmux sockets, runtime directory
# and, where a private mount namespace is allowed, /dev/shm, so it passes
# beside a running demo.
# Usage: demo_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

if [ -z "${ZAV_DEMO_TEST_PRIVATE:-}" ] && unshare -m true 2>/dev/null; then
    # A /dev/shm of its own: padbridge and trackfeed meet in the one named region.
    exec env ZAV_DEMO_TEST_PRIVATE=1 unshare -m --propagation private \
        bash -c 'mount -t tmpfs tmpfs /dev/shm && exec "$0" "$@"' "$0" "$@"
fi

source_dir=$(realpath "$1") build=$(realpath "$2")
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
terminal=(tmux -S "$work/terminal" -f /dev/null)
adapter_pid=
cleanup() {
    "${terminal[@]}" kill-server 2>/dev/null || true
    tmux -S "$work/demo" kill-server 2>/dev/null || true
    if [ -n "$adapter_pid" ]; then
        kill "$adapter_pid" 2>/dev/null || true
        wait "$adapter_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    echo "-- the terminal:" >&2
    "${terminal[@]}" capture-pane -p -t term >&2 || true
    exit 1
}

screen() { "${terminal[@]}" capture-pane -p -J "$@" -t term; }

# Waits up to 20 s for the terminal to show TEXT (capture-pane options first).
wait_for() {
    local text=${*: -1}
    for _ in $(seq 200); do
        screen "${@:1:$#-1}" | grep -q -F -- "$text" && return 0
        sleep 0.1
    done
    fail "the terminal never showed: $text"
}

# An 80x24 terminal with no status line, running the demo.
start_demo() {
    "${terminal[@]}" new-session -d -s term -x 80 -y 24 "sleep 600" \; set-option -t term status off
    "${terminal[@]}" respawn-pane -k -t term \
        "$source_dir/scripts/demo --build-dir $build -S $work/demo; echo \"demo ended: \$?\"; sleep 600"
}

stop_terminal() {
    "${terminal[@]}" kill-server 2>/dev/null || true
    tmux -S "$work/demo" kill-server 2>/dev/null || true
}

echo "-- 80x24: the live view with all three button rows above padbridge"
start_demo
wait_for "ZAV Key Input started."
screen | grep -q "KINECT OpenNI side is not ready" && fail "padbridge met the region before it was ready"
for row in "[ ^ 10]" "[  0][  1][  2][  3][  4]" "[< 12]  [13 >]" "[ v 11]" "[ 14][ 15][ 16]"; do
    wait_for "$row"
done
screen | grep -q "program connected" || fail "the live view's connection line"

echo "-- w lights the d-pad's up"
lit=
for _ in $(seq 20); do
    "${terminal[@]}" send-keys -t term w
    sleep 0.05
    # tmux shows the lit button as black on green.
    if screen -e | grep -q -F $'\e[42m[ ^ 10]'; then lit=1 && break; fi
done
[ -n "$lit" ] || fail "w never lit [ ^ 10]"

echo "-- Escape ends the demo and everything it started"
"${terminal[@]}" send-keys -t term Escape
wait_for "demo ended: 0"
tmux -S "$work/demo" has-session 2>/dev/null && fail "the demo's tmux session is still running"
for _ in $(seq 50); do [ -e "$XDG_RUNTIME_DIR/zav-virtual-adapter.sock" ] || break; sleep 0.1; done
[ ! -e "$XDG_RUNTIME_DIR/zav-virtual-adapter.sock" ] || fail "the virtual adapter's socket was left behind"
stop_terminal

echo "-- an adapter already running: said in words, and used when the user agrees"
"$build/tools/zav-virtual-adapter/zav-virtual-adapter" --quiet >/dev/null &
adapter_pid=$!
for _ in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/zav-virtual-adapter.sock" ] && break; sleep 0.1; done
start_demo
wait_for "demo: a virtual adapter is already running ($XDG_RUNTIME_DIR/zav-virtual-adapter.sock)."
wait_for "use it for the demo? [Y/n]"
"${terminal[@]}" send-keys -t term n Enter
wait_for "demo ended: 1"
stop_terminal
start_demo
wait_for "use it for the demo? [Y/n]"
"${terminal[@]}" send-keys -t term Enter
wait_for "ZAV Connect OK"
"${terminal[@]}" send-keys -t term Escape
wait_for "demo ended: 0"
echo "demo: OK"
