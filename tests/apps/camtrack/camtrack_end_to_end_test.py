#!/usr/bin/env python3
"""camtrack, padbridge and zav-virtual-adapter together: a video made for the
test drives the sticks, each frame at the adapter is one of camtrack's lines
through padbridge's scaling, and the sticks end centred.

Usage: camtrack_end_to_end_test.py PADBRIDGE ZAV_VIRTUAL_ADAPTER CAMTRACK MAKE_STORY_VIDEO"""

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
TIMEOUT_S = 30
NEUTRAL = "FF FF 01 01 01 01"


def stick_frame(x, y):
    """The wire frame of a tracking line whose offsets are x and y, no button held."""
    def axis(number, gain):
        return max(-127, min(127, int(number * gain)))

    def wire(value):
        return int("{:08b}".format(value + 128)[::-1], 2)
    axes = [axis(x, 1.5), -axis(y, 1.5), axis(x, 3.0), -axis(y, 3.0)]
    return "FF FF " + " ".join("%02X" % wire(value) for value in axes)


def wait_for(condition, what):
    deadline = time.monotonic() + TIMEOUT_S
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.01)
    raise AssertionError("timed out waiting for " + what)


class CamtrackEndToEnd(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="camtrack-e2e-")
        runtime = os.path.join(self.dir, "run")
        os.mkdir(runtime, 0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=runtime, TERM="dumb")
        self.socket = os.path.join(runtime, "zav-virtual-adapter.sock")
        self.frames_file = os.path.join(self.dir, "frames")
        self.processes = []
        self.bridge = None

    def tearDown(self):
        if self.bridge is not None:
            try:
                os.kill(self.bridge, signal.SIGKILL)
                os.waitpid(self.bridge, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                process.wait(TIMEOUT_S)
        shutil.rmtree(self.dir)

    def start(self, name, *args, stdout=None):
        log = open(os.path.join(self.dir, name + ".log"), "ab")
        process = subprocess.Popen([PROGRAMS[name], *args], env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=stdout or log, stderr=log)
        log.close()
        self.processes.append(process)
        return process

    def log(self, name):
        with open(os.path.join(self.dir, name + ".log"), errors="replace") as f:
            return f.read()

    def frames(self):
        try:
            with open(self.frames_file) as f:
                text = f.read()
        except FileNotFoundError:
            return []
        return text[:text.rfind("\n") + 1].splitlines()

    def test_a_video_steers_the_sticks_and_leaves_them_centred(self):
        video = os.path.join(self.dir, "story.avi")
        subprocess.run([PROGRAMS["make_story_video"], video], check=True, timeout=TIMEOUT_S)

        adapter = self.start("zav-virtual-adapter", "--quiet", "--frames-out", self.frames_file)
        wait_for(lambda: os.path.exists(self.socket) or adapter.poll() is not None, "the virtual adapter")
        self.assertIsNone(adapter.poll(), self.log("zav-virtual-adapter"))

        self.bridge, fd = pty.fork()
        if self.bridge == 0:
            os.execve(PROGRAMS["padbridge"], [PROGRAMS["padbridge"]], self.env)
        output = b""
        deadline = time.monotonic() + TIMEOUT_S
        while b"(ESC key to quit.)" not in output and time.monotonic() < deadline:
            if select.select([fd], [], [], 0.1)[0]:
                output += os.read(fd, 4096)
        self.assertIn(b"(ESC key to quit.)", output)

        with open(os.path.join(self.dir, "lines"), "wb") as lines_out:
            camtrack = self.start("camtrack", "--video", video, "--headless", "--echo", "--track", "blob",
                                  stdout=lines_out)
            self.assertEqual(camtrack.wait(TIMEOUT_S), 0, self.log("camtrack"))
        with open(os.path.join(self.dir, "lines")) as f:
            lines = [tuple(int(n) for n in line.split(",")) for line in f.read().split()]
        self.assertEqual(len(lines), 166)
        self.assertTrue(all(line[0] == 1000 for line in lines))

        # Still at (400, 200) after the move: the line's offsets reach the adapter.
        steady = lines[120]
        self.assertLess(steady[3], -50)
        self.assertGreater(steady[4], 15)
        wait_for(lambda: stick_frame(steady[3], steady[4]) in self.frames(), "the steady offset's frame")
        # The point gone for the last second: centred lines, then the end.
        wait_for(lambda: self.frames() and self.frames()[-1] == NEUTRAL, "the sticks centred at the adapter")
        # Every frame is one of camtrack's lines through padbridge's scaling.
        possible = {stick_frame(line[3], line[4]) for line in lines} | {NEUTRAL}
        self.assertEqual(set(self.frames()) - possible, set())

        os.write(fd, b"\x1b")
        wait_for(lambda: os.waitpid(self.bridge, os.WNOHANG)[0] != 0, "padbridge to end")
        self.bridge = None
        os.close(fd)

    def test_the_preview_runs_where_a_display_is_and_is_left_out_in_words_where_none_is(self):
        video = os.path.join(self.dir, "story.avi")
        subprocess.run([PROGRAMS["make_story_video"], video], check=True, timeout=TIMEOUT_S)
        no_display = "no display for the preview window"
        # Qt's offscreen platform stands in for a display: the window is made,
        # shown each frame and closed, as on a desktop.
        cases = [("no display", {}, True), ("offscreen display", {"QT_QPA_PLATFORM": "offscreen"}, False)]
        for name, extra, told in cases:
            with self.subTest(name):
                self.env = {k: v for k, v in self.env.items()
                            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
                self.env.update(extra)
                with open(os.path.join(self.dir, "lines"), "wb") as lines_out:
                    camtrack = self.start("camtrack", "--video", video, "--as-fast-as-possible", "--echo",
                                          "--track", "blob", stdout=lines_out)
                    self.assertEqual(camtrack.wait(TIMEOUT_S), 0, self.log("camtrack"))
                with open(os.path.join(self.dir, "lines")) as f:
                    self.assertEqual(len(f.read().split()), 166)
                said = self.log("camtrack")
                os.remove(os.path.join(self.dir, "camtrack.log"))
                self.assertEqual(no_display in said, told, said)
                self.assertIn("end of the video", said)


if __name__ == "__main__":
    for name, path in zip(["padbridge", "zav-virtual-adapter", "camtrack", "make_story_video"], sys.argv[1:5]):
        PROGRAMS[name] = path
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
