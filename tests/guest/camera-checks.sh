# camtrack on the kernel's virtual camera (vivid), sourced by hidraw-checks
# inside the guest (as root, with vivid and what it needs loaded): the camera opened at
# 640x480, its frames tracked, a second program refused the busy camera in
# words, and the camera taken away while tracking (its driver unbound, as an
# unplug does) and given back. vivid shows test patterns, so this proves the
# camera's path; the tracking itself is proved on videos outside the guest.
# Needs $build, and guest-checks.sh sourced before it.
camtrack=$build/apps/camtrack/camtrack
driver=/sys/bus/platform/drivers/vivid

# Waits up to $2 seconds for the extended regular expression $1 in camtrack's log.
wait_log() {
    local deadline=$((SECONDS + $2))
    until grep -Eq "$1" /tmp/camtrack.log; do
        [ $SECONDS -le $deadline ] || return 1
        sleep 0.2
    done
}

section "camtrack on a vivid camera"
check "vivid's capture node" test -c /dev/video0
"$camtrack" --camera 0 --headless --track blob --echo < /dev/null > /tmp/camtrack.log 2>&1 &
tracker=$!
check "camtrack opened the camera at 640x480" wait_log "/dev/video0, 640x480" 30
check "camtrack writes tracking lines" wait_log "^1000,.*$" 10

section "a second program on the busy camera"
"$camtrack" --camera /dev/video0 --headless < /dev/null > /tmp/camtrack-second.log 2>&1
second=$?
cat /tmp/camtrack-second.log
check "the second camtrack exits 1" test $second = 1
check "it says the camera may be in use" grep -q "another program may be using it" /tmp/camtrack-second.log

section "the camera unplugged while tracking, and back"
echo vivid.0 > "$driver/unbind"
check "camtrack says the camera went" wait_log "stopped giving frames .*waiting for it to come back" 10
check "camtrack still running" kill -0 $tracker
echo vivid.0 > "$driver/bind"
check "camtrack says the camera is back" wait_log "the camera is back: /dev/video0, 640x480" 20
kill -INT $tracker
check "camtrack ended by Ctrl+C with status 0" wait_ended $tracker 10
grep -Ev '^1000,' /tmp/camtrack.log
echo "camtrack: $(grep -cE '^1000,' /tmp/camtrack.log) lines"
