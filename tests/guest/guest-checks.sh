# What the check scripts run inside the guest share: named checks that print
# "PASS name" or "FAIL name", waiting for the adapter's hidraw node, the
# frames padbridge must have sent, and the closing line. Sourced, not run.

failed=0

# A heading with the seconds since the script started.
section() {
    echo "== $* (at $SECONDS s)"
}

check() {
    local name=$1
    shift
    if "$@"; then echo "PASS $name"; else echo "FAIL $name"; failed=1; fi
}

# Waits up to twenty seconds (an emulated processor on a loaded host) for a
# hidraw node to be present, or with "none" for there to be none.
wait_hidraw() {
    local deadline=$((SECONDS + 20))
    while [ $SECONDS -le $deadline ]; do
        if [ -n "$(ls /sys/class/hidraw)" ]; then [ "$1" = present ] && return 0
        else [ "$1" = none ] && return 0
        fi
        sleep 0.1
    done
    return 1
}

# Waits up to twenty seconds for exactly $1 hidraw nodes.
wait_hidraw_count() {
    local deadline=$((SECONDS + 20))
    while [ $SECONDS -le $deadline ]; do
        [ "$(ls /sys/class/hidraw | wc -l)" = "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# Waits up to $2 seconds for process $1 to end by itself and returns its exit
# status; stops it and fails when it is still running then, so that a program
# waiting for something that never comes cannot hang the guest.
wait_ended() {
    local pid=$1 deadline=$((SECONDS + $2)) state
    while [ $SECONDS -le $deadline ]; do
        state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -c1)
        [ -z "$state" ] || [ "$state" = Z ] && break
        sleep 0.1
    done
    if [ -n "$state" ] && [ "$state" != Z ]; then
        kill -TERM "$pid"
        wait "$pid"
        return 1
    fi
    wait "$pid"
}

# padbridge's messages and the frames the adapter printed (--frames) after a
# run with the tracking line 1000,0,0,10,-10, a tap of w and Escape.
check_padbridge_frames() {
    local output=$1 frames=$2
    check "padbridge connected and its test send was echoed" grep -q "ZAV Send OK" "$output"
    check "padbridge said Quit." grep -q "^Quit\.$" "$output"
    check "the all-released test frame reached the adapter" grep -q "^frame [0-9]*: digital - axes 0 0 0 0$" "$frames"
    check "the line 1000,0,0,10,-10 reached the adapter as 15 -15 30 -30" \
        grep -q "digital - axes 15 -15 30 -30$" "$frames"
    check "the w tap (digital 10) carried the line's axes" grep -q "digital 10 axes 15 -15 30 -30$" "$frames"
}

# The adapter's log (--frames: each frame that differs from the one before,
# numbered, and the count at exit): padmap leaves with a released frame
# whatever it held, so a last change to released proves nothing alone; it
# must have come at least ten frames before the end.
released_before_the_end() {
    local last total
    last=$(grep '^frame ' "$1" | tail -1)
    total=$(sed -n 's/^frames received: //p' "$1")
    case "$last" in *"digital - axes 0 0 0 0") ;; *) return 1 ;; esac
    last=${last#frame }
    last=${last%%:*}
    [ -n "$total" ] && [ $((total - last)) -ge 10 ]
}

# The last line: a summary, and the script's exit status.
finish() {
    if [ "$failed" = 0 ]; then
        echo "$1: all passed"
        exit 0
    fi
    echo "$1: some failed"
    exit 1
}
