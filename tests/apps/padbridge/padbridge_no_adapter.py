#!/usr/bin/env python3
"""Runs padbridge (the command given) in a pseudo-terminal with no adapter
attached: it must print its start-up messages, report connect error 401,
wait for one key and then exit with status 1.

Usage: padbridge_no_adapter.py command...
The output must be the messages and nothing else, once the terminal control
that a console host (wine's, for one) adds around them is removed."""

import os
import pty
import re
import select
import signal
import sys
import time

EXPECTED = "KINECT OpenNI side is not ready.\n\nZAV Connect error (401)\n"
PROMPT = "ZAV Connect error (401)"
TIMEOUT_S = 60

# Terminal control a console host may add around the program's own text
# (wine's draws a blank as "erase, cursor forward").
CURSOR_FORWARD = re.compile(rb"\x1b\[([0-9]*)C")
CONTROL = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(\x07|\x1b\\)|\x1b[=>]")


def plain_text(output):
    """The output as the program wrote it, terminal control removed."""
    text = CURSOR_FORWARD.sub(lambda m: b" " * int(m.group(1) or 1), output)
    return CONTROL.sub(b"", text).decode("latin-1").replace("\r", "")


def read_until(fd, done):
    """Collects output until done(output) or the end of the program's output."""
    output = b""
    deadline = time.monotonic() + TIMEOUT_S
    while not done(output):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise TimeoutError("no expected output within %d s; got %r" % (TIMEOUT_S, output))
        ready, _, _ = select.select([fd], [], [], remaining)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # the terminal hung up: the program has ended
            break
        if not chunk:
            break
        output += chunk
    return output


def wait_exit(pid):
    deadline = time.monotonic() + TIMEOUT_S
    while time.monotonic() < deadline:
        ended, status = os.waitpid(pid, os.WNOHANG)
        if ended:
            return status
        time.sleep(0.05)
    os.kill(pid, signal.SIGKILL)
    raise TimeoutError("padbridge did not end after a key")


def main():
    command = sys.argv[1:]
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)

    output = read_until(fd, lambda out: PROMPT in plain_text(out))
    # A key that padbridge ignores in its loop; here it only ends the wait.
    os.write(fd, b"w")
    output += read_until(fd, lambda out: False)
    status = wait_exit(pid)
    os.close(fd)

    text = plain_text(output)
    failures = []
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 1:
        failures.append("exit status %r, expected 1" % status)
    if text != EXPECTED:
        failures.append("output %r, expected %r" % (text, EXPECTED))
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("output: %r" % text)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
