#!/usr/bin/env python3
"""End-to-end tests of the real programs: zav-virtual-adapter (frames checked
in its --frames-out file), trackfeed writing the shared region, padbridge
typed at through a pseudo-terminal, and zavping.

Usage: end_to_end_test.py BINDIR_OF_PADBRIDGE BINDIR_OF_TRACKFEED
       BINDIR_OF_VIRTUAL_ADAPTER BINDIR_OF_ZAVPING [unittest args]"""

import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAMS = {}
REGION = "/dev/shm/IPC_XFER_LIB_SHARED_MEMORY"
TIMEOUT_S = 20

STARTUP_OK = ("\nZAV Connect OK\n\nZAV Send testing...\nZAV Send OK\n\n"
              "ZAV Key Input started. (ESC key to quit.)\n")
NEUTRAL = "FF FF 01 01 01 01"
LINE_FRAME = "FF FF F1 F1 79 79"     # 1000,0,0,10,-10: axes 15, -15, 30, -30
LINE_W_FRAME = "F7 FF F1 F1 79 79"   # the same with w (digital[10]) held


def wait_for(condition, what, timeout=TIMEOUT_S):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.01)
    raise AssertionError("timed out waiting for " + what)


class Padbridge:
    """padbridge on a pseudo-terminal, as a user runs it."""

    def __init__(self, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(PROGRAMS["padbridge"], [PROGRAMS["padbridge"]], env)
        self.output = b""
        self.status = None

    def text(self):
        return self.output.decode("latin-1").replace("\r\n", "\n")

    def read_until(self, needle, timeout=TIMEOUT_S):
        deadline = time.monotonic() + timeout
        while needle not in self.text():
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError("padbridge never printed %r; it printed %r" % (needle, self.text()))
            ready, _, _ = select.select([self.fd], [], [], remaining)
            if ready:
                try:
                    chunk = os.read(self.fd, 4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    raise AssertionError("padbridge ended before %r; it printed %r" % (needle, self.text()))
                self.output += chunk

    def type(self, keys):
        os.write(self.fd, keys)

    def wait(self, timeout=TIMEOUT_S):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                ready, _, _ = select.select([self.fd], [], [], 0.05)
                if ready:
                    self.output += os.read(self.fd, 4096)
            except OSError:
                pass
            ended, status = os.waitpid(self.pid, os.WNOHANG)
            if ended:
                self.status = os.WEXITSTATUS(status) if os.WIFEXITED(status) else -os.WTERMSIG(status)
                return self.status
        raise AssertionError("padbridge did not end; it printed %r" % self.text())

    def kill(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        os.close(self.fd)


class EndToEnd(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zav-e2e-")
        self.runtime = os.path.join(self.dir, "run")
        os.mkdir(self.runtime, 0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, TERM="dumb")
        self.frames_file = os.path.join(self.dir, "frames")
        self.processes = []
        self.bridges = []

    def tearDown(self):
        for bridge in self.bridges:
            bridge.kill()
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(TIMEOUT_S)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.dir)

    def start(self, name, *args):
        log = open(os.path.join(self.dir, name + ".log"), "ab")
        process = subprocess.Popen([PROGRAMS[name], *args], env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=subprocess.STDOUT)
        log.close()
        self.processes.append(process)
        return process

    def log(self, name):
        with open(os.path.join(self.dir, name + ".log")) as f:
            return f.read()

    def start_adapter(self, *faults):
        adapter = self.start("zav-virtual-adapter", "--quiet", "--frames-out", self.frames_file, *faults)
        socket_path = os.path.join(self.runtime, "zav-virtual-adapter.sock")
        wait_for(lambda: os.path.exists(socket_path) or adapter.poll() is not None, "the virtual adapter")
        self.assertIsNone(adapter.poll(), "zav-virtual-adapter ended: %r" % self.log("zav-virtual-adapter"))
        return adapter

    def start_trackfeed(self, line):
        feed = self.start("trackfeed", "--line", line)

        def ready():
            try:
                with open(REGION, "rb") as region:
                    return region.read(1) == b"\x01"
            except OSError:
                return False
        wait_for(ready, "trackfeed to attach")
        return feed

    def start_padbridge(self):
        bridge = Padbridge(self.env)
        self.bridges.append(bridge)
        return bridge

    def frames(self):
        try:
            with open(self.frames_file) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def test_startup_test_send_and_escape(self):
        adapter = self.start_adapter()
        bridge = self.start_padbridge()
        bridge.read_until("(ESC key to quit.)\n")
        self.assertEqual(bridge.text(), "KINECT OpenNI side is not ready.\n" + STARTUP_OK)
        wait_for(lambda: self.frames() == [NEUTRAL], "the test send at the adapter")

        bridge.type(b"\x1b")
        self.assertEqual(bridge.wait(), 0)
        self.assertTrue(bridge.text().endswith("Quit.\n"), bridge.text())
        # The adapter saw the close handshake, and is free for the next program.
        wait_for(lambda: "program disconnected" in self.log("zav-virtual-adapter"), "the disconnect")
        events = self.log("zav-virtual-adapter").splitlines()
        self.assertEqual(events[-3:], ["link open, serial enabled", "link closed", "program disconnected"])
        ping = subprocess.run([PROGRAMS["zavping"], "-n", "10"], env=self.env, capture_output=True, text=True,
                              timeout=TIMEOUT_S)
        self.assertEqual(ping.returncode, 0, ping.stdout + ping.stderr)
        adapter.send_signal(signal.SIGTERM)
        self.assertEqual(adapter.wait(TIMEOUT_S), 0)
        self.assertFalse(os.path.exists(os.path.join(self.runtime, "zav-virtual-adapter.sock")))

    def test_tracking_line_and_key_tap(self):
        self.start_adapter()
        self.start_trackfeed("1000,0,0,10,-10")
        bridge = self.start_padbridge()
        bridge.read_until("(ESC key to quit.)\n")
        self.assertNotIn("not ready", bridge.text())
        wait_for(lambda: self.frames().count(LINE_FRAME) >= 20, "the line sent on every pass")
        self.assertEqual(self.frames()[0], NEUTRAL)

        bridge.type(b"w")
        wait_for(lambda: LINE_W_FRAME in self.frames(), "the tap of w")
        frames = self.frames()
        tap = frames.index(LINE_W_FRAME)
        self.assertEqual(frames[tap + 1], LINE_FRAME)
        self.assertEqual(frames.count(LINE_W_FRAME), 1)

        bridge.type(b"\x1b")
        self.assertEqual(bridge.wait(), 0)

    def test_connect_failures(self):
        cases = [
            (["--state-at-open", "1"], 402),
            (["--refuse-enable"], 403),
            (["--silent"], 404),
            (["--neutral", "FF FF 01 01 01 02"], 406),
            (None, 401),
        ]
        for faults, status in cases:
            with self.subTest(faults=faults):
                if faults is not None:
                    self.start_adapter(*faults)
                bridge = self.start_padbridge()
                bridge.read_until("ZAV Connect error (%d)\n" % status)
                time.sleep(0.2)
                self.assertIsNone(bridge.status)
                bridge.type(b"x")
                self.assertEqual(bridge.wait(), 1)
                self.assertNotIn("Quit.", bridge.text())
                self.tearDown()
                self.setUp()

    def test_small_data_reports_still_connect(self):
        self.start_adapter("--chunk", "2")
        self.start_trackfeed("1000,0,0,10,-10")
        bridge = self.start_padbridge()
        bridge.read_until("(ESC key to quit.)\n")
        self.assertIn("ZAV Send OK", bridge.text())
        wait_for(lambda: self.frames().count(LINE_FRAME) >= 10, "frames through 2-byte reports")
        bridge.type(b"\x1b")
        self.assertEqual(bridge.wait(), 0)

    def test_unplug_makes_sends_fail_without_a_crash(self):
        self.start_adapter("--unplug-after", "20")
        self.start_trackfeed("1000,0,0,10,-10")
        bridge = self.start_padbridge()
        bridge.read_until("(ESC key to quit.)\n")
        wait_for(lambda: len(self.frames()) >= 20, "frames up to the unplug")
        time.sleep(0.5)  # padbridge keeps sending into the gone adapter
        self.assertIsNone(bridge.status)
        self.assertEqual(len(self.frames()), 20)
        bridge.type(b"\x1b")
        self.assertEqual(bridge.wait(), 0)

    def test_zavping(self):
        self.start_adapter()
        ping = subprocess.run([PROGRAMS["zavping"], "-n", "200"], env=self.env, capture_output=True, text=True,
                              timeout=TIMEOUT_S)
        self.assertEqual(ping.returncode, 0, ping.stdout + ping.stderr)
        self.assertIn("200 of 200 frames confirmed", ping.stdout)
        self.assertIn("round trip (us): min", ping.stdout)
        self.assertEqual(len(self.frames()), 200)
        self.assertEqual(len(set(self.frames())), 200)


if __name__ == "__main__":
    for name, directory in zip(["padbridge", "trackfeed", "zav-virtual-adapter", "zavping"], sys.argv[1:5]):
        PROGRAMS[name] = os.path.join(directory, name)
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
