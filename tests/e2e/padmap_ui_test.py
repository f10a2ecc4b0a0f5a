#!/usr/bin/env python3
"""padmap --ui end to end: a recording replayed into zav-virtual-adapter while
the page's live view is read and a setting is changed through it.

Usage: padmap_ui_test.py BINDIR_OF_PADMAP BINDIR_OF_VIRTUAL_ADAPTER [unittest args]"""

import json
import os
import re
import signal
import subprocess
import sys
import unittest
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import padmap_test  # noqa: E402  (its helpers and its adapter fixture)
from padmap_test import PROGRAMS, TIMEOUT_S, decode, mouse_move, timeline, wait_for  # noqa: E402

PROFILE = """# aiming
[buttons]
SPACE = 14
[right_stick.mouse]
sensitivity = 1.0   # as loaded
"""


class PageFixture(unittest.TestCase):
    # padmap_test's sandbox and adapter, without its tests.
    setUp = padmap_test.Padmap.setUp
    tearDown = padmap_test.Padmap.tearDown
    write = padmap_test.Padmap.write
    start_adapter = padmap_test.Padmap.start_adapter
    padmap = padmap_test.Padmap.padmap
    frames = padmap_test.Padmap.frames

    def start_padmap(self, profile, recording, *options):
        log = open(os.path.join(self.dir, "padmap.log"), "w")
        self.log_path = log.name
        process = subprocess.Popen([PROGRAMS["padmap"], "--ui", "0", *options, "--replay", recording, profile],
                                   env=self.env, stdout=subprocess.PIPE, stderr=log, text=True)
        log.close()
        self.addCleanup(process.stdout.close)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        line = process.stdout.readline()
        match = re.match(r"padmap: page at (http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32}))$", line.strip())
        self.assertIsNotNone(match, line)
        return process, match.group(1), "http://127.0.0.1:%s" % match.group(2), match.group(3)

    def steady_mouse(self, seconds=8):
        """The profile and a recording moving the mouse steadily for some seconds:
        5 counts each millisecond, 20 per 4 ms, the stick at 20 with sensitivity 1."""
        profile = self.write("aim.toml", PROFILE)
        end_us = seconds * 1000000
        recording = self.write("replay.txt", timeline(mouse_move(500000, end_us, 5), "%d end" % (end_us + 500000)))
        return profile, recording

    def post(self, base, token, path, body):
        request = urllib.request.Request(base + path, data=json.dumps(body).encode(), method="POST",
                                         headers={"X-Padmap-Token": token, "Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=TIMEOUT_S) as response:
            return json.load(response)


class Page(PageFixture):
    def test_live_view_follows_the_replay_and_a_setting_changes_the_frames(self):
        self.start_adapter()
        profile, recording = self.steady_mouse()
        process, address, base, token = self.start_padmap(profile, recording)
        with urllib.request.urlopen(address, timeout=TIMEOUT_S) as page:
            self.assertIn("<!doctype html>", page.read().decode())
        with self.assertRaises(urllib.error.HTTPError) as refused:
            urllib.request.urlopen(base + "/api/live", timeout=TIMEOUT_S)
        self.assertEqual(refused.exception.code, 403)

        live = urllib.request.urlopen(base + "/api/live?token=" + token, timeout=TIMEOUT_S)
        seen = []

        def stick_at(x):
            line = live.readline().decode()
            if line.startswith("data: "):
                seen.append(json.loads(line[6:]))
            return bool(seen) and seen[-1]["axes"][2] == x

        wait_for(lambda: stick_at(20), "the live view to show the mouse's stick")
        self.assertEqual(seen[-1]["profile"], "aim")
        self.assertEqual(seen[-1]["statusName"], "STATUS_OK")
        self.assertAlmostEqual(seen[-1]["speed"][0], 20.0, delta=1.0)
        self.assertEqual(seen[-1]["mouse"]["sensitivity"], 1.0)

        answer = self.post(base, token, "/api/setting", {"name": "sensitivity", "value": 2})
        self.assertEqual(answer["mouse"]["sensitivity"], 2.0)
        wait_for(lambda: stick_at(40), "the live view to show the new sensitivity")
        wait_for(lambda: any(decode(line)[1][2] == 40 for line in self.frames()), "frames at the new sensitivity")
        frames = [decode(line)[1][2] for line in self.frames()]
        # The mouse still moves steadily: 20 until the change, 40 from then on.
        self.assertLess(frames.index(20), frames.index(40))
        self.assertEqual(set(frames[frames.index(40):]), {40}, frames)
        live.close()

        saved = self.post(base, token, "/api/save", {})
        self.assertIn("saved to", saved["message"])
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(TIMEOUT_S), 0, open(self.log_path).read())
        with open(profile) as f:
            self.assertEqual(f.read(), PROFILE.replace("sensitivity = 1.0", "sensitivity = 2.0"))
        with open(profile + ".bak") as f:
            self.assertEqual(f.read(), PROFILE)
        check = self.padmap("--check", profile)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)


    def test_a_recording_from_the_page_goes_to_the_record_directory_and_replays(self):
        self.start_adapter()
        profile, recording = self.steady_mouse()
        records = os.path.join(self.dir, "records")
        os.mkdir(records)
        process, _, base, token = self.start_padmap(profile, recording, "--record-dir", records)
        started = self.post(base, token, "/api/record/start", {})
        self.assertEqual(started["recording"], os.path.join(records, "padmap-recording-1.txt"))
        wait_for(lambda: any(decode(line)[1][2] == 20 for line in self.frames()), "the mouse's stick at the adapter")
        last = self.post(base, token, "/api/record/stop", {})["last"]
        self.assertIsNone(last["error"])
        self.assertTrue(last["trace"], last)
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(TIMEOUT_S), 0, open(self.log_path).read())
        self.assertEqual(os.listdir(records), ["padmap-recording-1.txt"])
        made = os.path.join(records, "padmap-recording-1.txt")
        with open(made) as f:
            lines = f.read().splitlines()
        self.assertTrue(all(line.endswith(" rel X 5") for line in lines[:-1]), lines[:5])
        # Its times count from the recording's start, not padmap's.
        self.assertLess(int(lines[0].split()[0]), 1000000, lines[0])
        self.assertTrue(lines[-1].endswith(" end"), lines[-1])
        replayed = self.padmap("--quiet", "--replay", made, profile)
        self.assertEqual(replayed.returncode, 0, replayed.stdout + replayed.stderr)

    def test_a_record_directory_that_is_none_is_refused_at_start(self):
        profile = self.write("aim.toml", PROFILE)
        missing = os.path.join(self.dir, "missing")
        run = self.padmap("--ui", "0", "--record-dir", missing, profile)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn("--record-dir %s: not a directory" % missing, run.stderr)


if __name__ == "__main__":
    for name, directory in zip(["padmap", "zav-virtual-adapter"], sys.argv[1:3]):
        PROGRAMS[name] = os.path.join(directory, name)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
