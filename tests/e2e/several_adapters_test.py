#!/usr/bin/env python3
"""Several adapters on one machine: two named zav-virtual-adapters and two
padmaps replaying at the same time, each padmap's frames arriving at its own
adapter (the first one nobody held when it connected).

Usage: several_adapters_test.py BINDIR_OF_PADMAP BINDIR_OF_VIRTUAL_ADAPTER [unittest args]"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from padmap_test import DESK, PROGRAMS, TIMEOUT_S, decode, wait_for

SPACE_ALONE = ((0xF7, 0xFF), [0, 0, 0, 0])    # digital[14]
W_ALONE = ((0xFF, 0xFF), [0, 127, 0, 0])      # left stick up


class SeveralAdapters(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zav-several-")
        self.runtime = os.path.join(self.dir, "run")
        os.mkdir(self.runtime, 0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        self.processes = []

    def tearDown(self):
        for process in self.processes:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                process.wait(TIMEOUT_S)
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)

    def start(self, *argv, output):
        with open(self.path(output), "wb") as log:
            process = subprocess.Popen(argv, env=self.env, stdout=log, stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process

    def start_adapter(self, name):
        adapter = self.start(PROGRAMS["zav-virtual-adapter"], "--quiet", "--name", name,
                             "--frames-out", self.path("frames-" + name), output="adapter-" + name + ".log")
        socket_path = os.path.join(self.runtime, "zav-virtual-adapter-%s.sock" % name)
        wait_for(lambda: os.path.exists(socket_path) or adapter.poll() is not None, "adapter " + name)
        self.assertIsNone(adapter.poll(), "zav-virtual-adapter --name %s ended" % name)

    def frames(self, name):
        try:
            with open(self.path("frames-" + name)) as f:
                return [decode(line) for line in f.read().splitlines()]
        except FileNotFoundError:
            return []

    def test_two_padmaps_each_reach_their_own_adapter(self):
        self.start_adapter("b")
        self.start_adapter("a")
        profile = self.write("profile.toml", DESK)
        # The first holds SPACE until it is stopped, after the second has
        # ended; the second starts once the first holds its adapter.
        first = self.start(PROGRAMS["padmap"], "--replay",
                           self.write("first.txt", "300000 key SPACE 1\n60000000 end\n"),
                           profile, output="padmap-first.log")
        wait_for(lambda: self.frames("a") or first.poll() is not None, "the first padmap's frames")
        second = self.start(PROGRAMS["padmap"], "--replay",
                            self.write("second.txt", "300000 key W 1\n1500000 key W 0\n1800000 end\n"),
                            profile, output="padmap-second.log")
        self.assertEqual(second.wait(TIMEOUT_S), 0)
        self.assertIsNone(first.poll(), "the first padmap ended before the second did")
        first.send_signal(signal.SIGTERM)
        for process, log in ((first, "padmap-first.log"), (second, "padmap-second.log")):
            self.assertEqual(process.wait(TIMEOUT_S), 0)
            with open(self.path(log)) as f:
                said = f.read()
            self.assertIn("adapter connected", said)
            self.assertIn(" 0 failed", said)

        on_a, on_b = self.frames("a"), self.frames("b")
        self.assertIn(SPACE_ALONE, on_a)
        self.assertNotIn(W_ALONE, on_a, "the second padmap's W reached the first one's adapter")
        self.assertIn(W_ALONE, on_b)
        self.assertNotIn(SPACE_ALONE, on_b, "the first padmap's SPACE reached the second one's adapter")


if __name__ == "__main__":
    for name, directory in zip(["padmap", "zav-virtual-adapter"], sys.argv[1:3]):
        PROGRAMS[name] = os.path.join(directory, name)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
