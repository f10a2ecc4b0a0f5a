#!/usr/bin/env python3
"""Runs a console program on a pseudo-terminal, as a user does, and types at
it: once TEXT has appeared in its output, each STEP in turn, then waits for
the program to end. Saves the output as plain text (the terminal control
that a console host such as wine's adds is removed) and exits with the
program's own status (124 when it had to be stopped).

Usage: type-keys.py --log FILE --ready TEXT [--timeout S] STEP... -- COMMAND...
A STEP is wait:SECONDS or type:KEYS; KEYS take Python escapes (\\x1b is
Escape)."""

import argparse
import os
import pty
import re
import select
import signal
import sys
import time

# Wine's console draws a blank as "cursor forward": turn it back into blanks
# before the rest of the terminal control is dropped.
CURSOR_FORWARD = re.compile(rb"\x1b\[([0-9]*)C")
CONTROL = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(\x07|\x1b\\)|\x1b[=>]")


def plain_text(output):
    text = CURSOR_FORWARD.sub(lambda m: b" " * int(m.group(1) or 1), output)
    return CONTROL.sub(b"", text).decode("latin-1").replace("\r", "")


class Session:
    def __init__(self, command):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execvp(command[0], command)
        self.output = b""
        self.open = True

    def read(self, seconds):
        """Collects output for up to `seconds`; False once the terminal hung up."""
        deadline = time.monotonic() + seconds
        while self.open:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                break
            ready, _, _ = select.select([self.fd], [], [], remaining)
            if not ready:
                continue
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:  # the program has ended
                chunk = b""
            if not chunk:
                self.open = False
            self.output += chunk
        return self.open

    def wait_for(self, text, seconds):
        deadline = time.monotonic() + seconds
        while text not in plain_text(self.output):
            if time.monotonic() >= deadline or not self.read(min(0.1, deadline - time.monotonic())):
                return text in plain_text(self.output)
        return True

    def finish(self, seconds):
        """The program's exit status; it is killed (124) after `seconds`."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.read(0.05)
            ended, status = os.waitpid(self.pid, os.WNOHANG)
            if ended:
                self.read(0.2)
                return os.waitstatus_to_exitcode(status)
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        return 124


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--log", required=True, help="where the plain-text output goes")
    parser.add_argument("--ready", required=True, help="output that must appear before the first step")
    parser.add_argument("--timeout", type=float, default=120, help="seconds for each wait (default 120)")
    parser.add_argument("steps", nargs="*", help="wait:SECONDS or type:KEYS")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    arguments = sys.argv[1:]
    if "--" not in arguments:
        parser.error("the command goes after --")
    split = arguments.index("--")
    options = parser.parse_args(arguments[:split])
    command = arguments[split + 1:]
    if not command:
        parser.error("no command after --")

    session = Session(command)
    status = 124
    if session.wait_for(options.ready, options.timeout):
        for step in options.steps:
            kind, _, value = step.partition(":")
            if kind == "wait":
                session.read(float(value))
            elif kind == "type":
                os.write(session.fd, value.encode("latin-1").decode("unicode_escape").encode("latin-1"))
            else:
                parser.error("unknown step " + step)
        status = session.finish(options.timeout)
    else:
        print("type-keys: %r did not appear within %g s" % (options.ready, options.timeout), file=sys.stderr)
        os.kill(session.pid, signal.SIGKILL)
        os.waitpid(session.pid, 0)
    with open(options.log, "w") as log:
        log.write(plain_text(session.output))
    return status


if __name__ == "__main__":
    sys.exit(main())
