#!/usr/bin/env python3
"""End-to-end tests of the real programs: zav-virtual-adapter (frames checked
in its --frames-out file), trackfeed and docs/tracking-side.md's example trackers writing
the shared region, padbridge typed at through a pseudo-terminal, and zavping.

Usage: end_to_end_test.py BINDIR_OF_PADBRIDGE BINDIR_OF_TRACKFEED
       BINDIR_OF_VIRTUAL_ADAPTER BINDIR_OF_ZAVPING TRACKER_C TRACKER_PY
       OPEN_EXISTING_TRACKER [unittest args]"""

import mmap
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
W_HELD = "F7 FF "                    # the buttons' bytes of any frame with w held


def stick_frame(x, y):
    """The wire frame of the tracking line 1000,0,0,x,y with no button held."""
    def axis(number, gain):
        return max(-127, min(127, int(number * gain)))

    def wire(value):
        return int("{:08b}".format(value + 128)[::-1], 2)
    axes = [axis(x, 1.5), -axis(y, 1.5), axis(x, 3.0), -axis(y, 3.0)]
    return "FF FF " + " ".join("%02X" % wire(value) for value in axes)


def region_holds(line):
    """True when the region's name leads to a region with a writer and `line`."""
    try:
        with open(REGION, "rb") as region:
            data = region.read(1024)
    except OSError:
        return False
    return data[:1] == b"\x01" and data[16:17 + len(line)] == line.encode() + b"\0"


def region_ready():
    """True when the region's name leads to a region with a writer."""
    try:
        with open(REGION, "rb") as region:
            return region.read(1) == b"\x01"
    except OSError:
        return False


def region_object():
    """What the region's name leads to now: (device, inode), or None."""
    try:
        status = os.stat(REGION)
    except FileNotFoundError:
        return None
    return status.st_dev, status.st_ino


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

    def alive(self):
        return self.status is None and os.waitpid(self.pid, os.WNOHANG) == (0, 0)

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
            if process.stdin is not None:
                process.stdin.close()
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
        wait_for(region_ready, "trackfeed to attach")
        return feed

    def start_padbridge(self):
        bridge = Padbridge(self.env)
        self.bridges.append(bridge)
        return bridge

    def each_fresh(self, cases):
        """Yields each case, with a fresh set-up for every one after the first."""
        for index, case in enumerate(cases):
            if index:
                self.tearDown()
                self.setUp()
            yield case

    def start_running_padbridge(self):
        bridge = self.start_padbridge()
        bridge.read_until("(ESC key to quit.)\n")
        return bridge

    def start_tracker(self, kind, line=None):
        """A tracking side: trackfeed, or one that users write (docs/tracking-side.md's
        examples in Python or C), each storing every line of its input; or a
        C tracker that opens the existing region without sizing it and holds
        the line of its argument. Returns once it stored `line`, or with no
        line once it attached."""
        command = {"trackfeed": [PROGRAMS["trackfeed"]], "python": [sys.executable, PROGRAMS["tracker.py"]],
                   "c": [PROGRAMS["tracker.c"]], "open existing": [PROGRAMS["open_existing_tracker"], line]}[kind]
        log = open(os.path.join(self.dir, "tracker.log"), "ab")
        tracker = subprocess.Popen(command, env=self.env, stdin=subprocess.PIPE, stdout=log,
                                   stderr=subprocess.STDOUT)
        log.close()
        self.processes.append(tracker)
        if line is None:
            wait_for(lambda: region_ready() or tracker.poll() is not None, "the tracker to attach")
        else:
            if kind != "open existing":
                tracker.stdin.write(line.encode() + b"\n")
                tracker.stdin.flush()
            wait_for(lambda: region_holds(line) or tracker.poll() is not None, "the tracker to store " + line)
        self.assertIsNone(tracker.poll(), "the tracker ended: %r" % self.log("tracker"))
        tracker.python = kind == "python"
        tracker.object = region_object()
        return tracker

    def store_line(self, tracker, line):
        tracker.stdin.write(line.encode() + b"\n")
        tracker.stdin.flush()

    def stop_tracker(self, tracker):
        tracker.stdin.close()
        self.assertEqual(tracker.wait(TIMEOUT_S), 0, self.log("tracker"))
        self.await_unlink(tracker)

    def await_unlink(self, tracker):
        if getattr(tracker, "python", False):
            # Its resource tracker, a process of its own, unlinks the name a
            # moment later; wait for that, so that it cannot hit the next case.
            wait_for(lambda: region_object() != tracker.object, "Python to unlink the region")

    def tap_w_and_await(self, bridge, taps):
        """Types w and waits for the `taps`th frame with w held to reach the
        adapter: padbridge then reads the region after the tap, in the same
        pass."""
        bridge.type(b"w")
        wait_for(lambda: sum(frame.startswith(W_HELD) for frame in self.frames()) >= taps, "tap %d of w" % taps)

    def await_frame(self, frame, what):
        """Waits until the adapter receives `frame` after what it has received so far."""
        position = os.path.getsize(self.frames_file) if os.path.exists(self.frames_file) else 0
        partial = b""
        deadline = time.monotonic() + TIMEOUT_S
        while time.monotonic() < deadline:
            with open(self.frames_file, "rb") as frames:
                frames.seek(position)
                chunk = frames.read()
            position += len(chunk)
            lines = (partial + chunk).split(b"\n")
            partial = lines.pop()
            if frame.encode() in lines:
                return
            time.sleep(0.01)
        raise AssertionError("timed out waiting for %s (%s) at the adapter" % (what, frame))

    def frames(self):
        try:
            with open(self.frames_file) as f:
                text = f.read()
        except FileNotFoundError:
            return []
        # A line the adapter is still writing is not a frame yet.
        return text[:text.rfind("\n") + 1].splitlines()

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
        def tap_and_release():
            frames = self.frames()
            return LINE_W_FRAME in frames and frames.index(LINE_W_FRAME) + 1 < len(frames)
        wait_for(tap_and_release, "the tap of w and the frame after it")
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

    def test_example_trackers_run_twice_while_padbridge_keeps_running(self):
        # Python's resource tracker unlinks the region when the first run ends.
        cases = [(kind, padbridge_first) for kind in ("python", "c") for padbridge_first in (True, False)]
        for kind, padbridge_first in self.each_fresh(cases):
            with self.subTest(tracker=kind, padbridge_first=padbridge_first):
                self.start_adapter()
                if padbridge_first:
                    bridge = self.start_running_padbridge()
                first = self.start_tracker(kind, "1000,0,0,10,-10")
                if not padbridge_first:
                    bridge = self.start_running_padbridge()
                    self.assertNotIn("not ready", bridge.text())
                self.await_frame(stick_frame(10, -10), "the first run's line")
                self.stop_tracker(first)

                second = self.start_tracker(kind, "1000,0,0,20,-20")
                self.await_frame(stick_frame(20, -20), "the second run's line")
                self.stop_tracker(second)
                bridge.type(b"\x1b")
                self.assertEqual(bridge.wait(), 0)

    def test_tracker_starts_after_padbridge_came_and_went(self):
        for kind in self.each_fresh(["python", "open existing"]):
            with self.subTest(tracker=kind):
                self.start_adapter()
                bridge = self.start_running_padbridge()
                bridge.type(b"\x1b")
                self.assertEqual(bridge.wait(), 0)
                self.assertEqual(os.path.getsize(REGION), 1024)

                tracker = self.start_tracker(kind, "1000,0,0,-10,10")
                bridge = self.start_running_padbridge()
                self.assertNotIn("not ready", bridge.text())
                self.await_frame(stick_frame(-10, 10), "the line of a tracker that came after")
                self.stop_tracker(tracker)
                bridge.type(b"\x1b")
                self.assertEqual(bridge.wait(), 0)

    def test_tracker_truncating_the_region_while_padbridge_reads(self):
        self.start_adapter()
        first = self.start_tracker("c", "1000,0,0,10,-10")
        bridge = self.start_running_padbridge()
        self.await_frame(stick_frame(10, -10), "the first tracker's line")

        # A tracker that starts with a reset: O_TRUNC, then its size again.
        descriptor = os.open(REGION, os.O_RDWR | os.O_CREAT | os.O_TRUNC, 0o600)
        time.sleep(0.2)  # padbridge's reads meet the lost pages meanwhile
        self.assertTrue(bridge.alive(), bridge.text())
        if os.fstat(descriptor).st_size < 1024:
            os.ftruncate(descriptor, 1024)
        region = mmap.mmap(descriptor, 1024)
        os.close(descriptor)
        region[0] = 1
        region[1] = 1
        region[16:32] = b"1000,0,0,20,-20\0"
        region[1] = 0
        self.await_frame(stick_frame(20, -20), "the resetting tracker's line")
        region[0] = 0
        region.close()
        first.kill()
        first.wait()
        bridge.type(b"\x1b")
        self.assertEqual(bridge.wait(), 0)

    def test_one_line_piped_into_trackfeed_arrives_every_time(self):
        # trackfeed stays attached after its last line until padbridge took it.
        self.start_adapter()
        bridge = self.start_running_padbridge()
        for run in range(1, 21):
            line = "1000,0,0,%d,%d" % (run, -run)
            feed = subprocess.run([PROGRAMS["trackfeed"]], env=self.env, input=(line + "\n").encode(),
                                  capture_output=True, timeout=TIMEOUT_S)
            self.assertEqual(feed.returncode, 0, feed.stderr)
            self.await_frame(stick_frame(run, -run), "the line of run %d" % run)
        bridge.type(b"\x1b")
        self.assertEqual(bridge.wait(), 0)

    def test_new_writer_never_replays_the_text_left_behind(self):
        # A writer that cleared readyFlag right after its last store, before
        # padbridge's next pass, left that text behind unread.
        left_behind = "1000,0,0,20,-20"
        for writer in self.each_fresh(["trackfeed", "c", "python"]):
            with self.subTest(writer=writer):
                self.start_adapter()
                bridge = self.start_running_padbridge()
                subprocess.run([PROGRAMS["trackfeed"]], env=self.env, input=b"1000,0,0,10,-10\n", check=True,
                               timeout=TIMEOUT_S)
                self.await_frame(LINE_FRAME, "the first line")
                with open(REGION, "r+b") as file:
                    region = mmap.mmap(file.fileno(), 1024)
                region[1] = 1
                region[16:17 + len(left_behind)] = left_behind.encode() + b"\0"
                region[1] = 0
                region.close()

                tracker = self.start_tracker(writer)
                # Two passes of padbridge that read the region after the writer attached.
                self.tap_w_and_await(bridge, 1)
                self.tap_w_and_await(bridge, 2)
                self.assertFalse(stick_frame(20, -20) in self.frames(), "the text left behind was sent")

                self.store_line(tracker, "1000,0,0,30,-30")
                self.await_frame(stick_frame(30, -30), "the new writer's line")
                self.assertFalse(stick_frame(20, -20) in self.frames(), "the text left behind was sent")
                self.stop_tracker(tracker)
                bridge.type(b"\x1b")
                self.assertEqual(bridge.wait(), 0)

    def test_writer_killed_then_a_new_tracker(self):
        # A killed Python tracker's name is removed by its resource tracker,
        # with readyFlag left set on the object padbridge holds.
        for writer in self.each_fresh(["trackfeed", "c", "python"]):
            with self.subTest(writer=writer):
                self.start_adapter()
                if writer == "trackfeed":
                    killed = self.start_trackfeed("1000,0,0,10,-10")
                else:
                    killed = self.start_tracker(writer, "1000,0,0,10,-10")
                bridge = self.start_running_padbridge()
                self.await_frame(stick_frame(10, -10), "the killed writer's line")
                killed.kill()
                killed.wait()
                self.await_unlink(killed)

                tracker = self.start_tracker("python", "1000,0,0,20,-20")
                self.await_frame(stick_frame(20, -20), "the new tracker's line")
                self.stop_tracker(tracker)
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

    def test_zavping_through_a_pipe_says_each_line_at_once(self):
        self.start_adapter()
        ping = subprocess.Popen([PROGRAMS["zavping"], "-n", "100000000"], env=self.env, stdout=subprocess.PIPE,
                                text=True)
        try:
            ready, _, _ = select.select([ping.stdout], [], [], TIMEOUT_S)
            self.assertTrue(ready, "zavping said nothing while sending")
            self.assertEqual(ping.stdout.readline(), "connected; sending 100000000 frames\n")
            self.assertIsNone(ping.poll(), "zavping is to be still sending")
        finally:
            ping.kill()
            ping.communicate()


if __name__ == "__main__":
    for name, directory in zip(["padbridge", "trackfeed", "zav-virtual-adapter", "zavping"], sys.argv[1:5]):
        PROGRAMS[name] = os.path.join(directory, name)
    PROGRAMS["tracker.c"], PROGRAMS["tracker.py"], PROGRAMS["open_existing_tracker"] = sys.argv[5:8]
    unittest.main(argv=[sys.argv[0]] + sys.argv[8:], verbosity=2)
