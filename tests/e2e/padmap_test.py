#!/usr/bin/env python3
"""padmap end to end: recordings replayed into zav-virtual-adapter, frames
checked in its --frames-out file.

Usage: padmap_test.py BINDIR_OF_PADMAP BINDIR_OF_VIRTUAL_ADAPTER [unittest args]"""

import itertools
import os
import pty
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAMS = {}
TIMEOUT_S = 30
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
NEUTRAL = "FF FF 01 01 01 01"


def reverse_bits(byte):
    return int("{:08b}".format(byte)[::-1], 2)


def decode(line):
    """A wire frame as (buttons as built, [axis 0..3])."""
    built = [reverse_bits(int(word, 16)) for word in line.split()]
    axes = [built[2] - 128, 128 - built[3], built[4] - 128, 128 - built[5]]
    return (built[0], built[1]), axes


def runs(frames):
    """Frames with repeats folded: consecutive equal frames count once."""
    folded = []
    for frame in frames:
        if not folded or folded[-1] != frame:
            folded.append(frame)
    return folded


def run_lengths(frames):
    """Decoded frames with repeats folded, each with how many frames it lasted."""
    return [(frame, len(list(group))) for frame, group in itertools.groupby(decode(line) for line in frames)]


def after_connect(recording, by_us=500000):
    """The recording moved later, past padmap's connect (some 100 ms): a
    period frame made while the connect goes on is replaced by a newer one,
    so a single period's movement must come after it."""
    lines = []
    for line in recording.splitlines():
        time_us, rest = line.split(" ", 1)
        lines.append("%d %s" % (int(time_us) + by_us, rest))
    return "\n".join(lines) + "\n"


def held(frames):
    """Decoded frames folded, without the values the mouse stick passes on its
    way: runs of under three frames with the right stick off centre, while
    the mouse's speed ramps up or down."""
    return runs([frame for frame, length in run_lengths(frames) if length >= 3 or frame[1][2:] == [0, 0]])


def mouse_move(start_us, end_us, x, y=0):
    """A 1000 Hz mouse moving by (x, y) each millisecond, as recording lines."""
    lines = []
    for t in range(start_us, end_us + 1, 1000):
        if x:
            lines.append(f"{t} rel X {x}")
        if y:
            lines.append(f"{t} rel Y {y}")
    return lines


def timeline(*parts):
    """Recording lines from several sources, in time order (stable), end last."""
    lines = [line for part in parts for line in (part.splitlines() if isinstance(part, str) else part)]
    end = [line for line in lines if line.endswith(" end")]
    events = sorted((line for line in lines if not line.endswith(" end")), key=lambda line: int(line.split()[0]))
    return "\n".join(events + end) + "\n"


def wait_for(condition, what, timeout=TIMEOUT_S):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.01)
    raise AssertionError("timed out waiting for " + what)


DESK = """
[buttons]
MOUSE_LEFT = 9
SPACE = 14
[left_stick.keys]
W = [0, 127]
D = [127, 0]
[right_stick.mouse]
"""

SECOND = """
name = "second"
[buttons]
SPACE = 0
[left_stick.keys]
W = [0, -127]
"""

WHEEL = """
wheel_pulse_ms = 100
[buttons]
WHEEL_UP = 3
WHEEL_DOWN = 4
"""

SMOOTH = """
[right_stick.mouse]
offset = 10
offset_type = "%s"
smoothness = 2
"""


TUNE = """
[buttons]
UP = 3
[left_stick.keys]
W = [0, 127]
[right_stick.mouse]
"""


class Padmap(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zav-padmap-")
        self.runtime = os.path.join(self.dir, "run")
        os.mkdir(self.runtime, 0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        self.frames_file = os.path.join(self.dir, "frames")
        self.adapter = None

    def tearDown(self):
        if self.adapter is not None and self.adapter.poll() is None:
            self.adapter.send_signal(signal.SIGTERM)
            self.adapter.wait(TIMEOUT_S)
        shutil.rmtree(self.dir)

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def start_adapter(self, *faults):
        log = open(os.path.join(self.dir, "adapter.log"), "ab")
        self.adapter = subprocess.Popen([PROGRAMS["zav-virtual-adapter"], "--quiet", "--frames-out",
                                         self.frames_file, *faults], env=self.env, stdout=log,
                                        stderr=subprocess.STDOUT)
        log.close()
        socket_path = os.path.join(self.runtime, "zav-virtual-adapter.sock")
        wait_for(lambda: os.path.exists(socket_path) or self.adapter.poll() is not None, "the virtual adapter")
        self.assertIsNone(self.adapter.poll(), "zav-virtual-adapter ended")

    def padmap(self, *args):
        result = subprocess.run([PROGRAMS["padmap"], *args], env=self.env, capture_output=True, text=True,
                                timeout=TIMEOUT_S)
        return result

    def frames(self):
        try:
            with open(self.frames_file) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def replay(self, profile_text, recording, *options, more_profiles=()):
        profile = self.write("profile.toml", profile_text)
        replay = self.write("replay.txt", recording)
        result = self.padmap("--replay", replay, *options, profile, *more_profiles)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("adapter connected", result.stdout)
        self.assertIn(" 0 failed", result.stdout)
        return result

    def test_keys_buttons_and_mouse(self):
        self.start_adapter()
        self.replay(DESK, after_connect(timeline("100000 key W 1\n"
                                   "150000 key D 1\n"
                                   "200000 key W 0\n"
                                   "205000 key D 0\n"
                                   "400000 key MOUSE_LEFT 1\n"
                                   "450000 key SPACE 1\n"
                                   "500000 key MOUSE_LEFT 0\n"
                                   "500000 key SPACE 0\n"
                                   "600000 end\n",
                                   mouse_move(300000, 340000, 5, 8))))  # 20 and 32 counts per 4 ms
        frames = self.frames()
        self.assertEqual(held(frames), [
            ((0xFF, 0xFF), [0, 0, 0, 0]),
            ((0xFF, 0xFF), [0, 127, 0, 0]),        # W: left stick up
            ((0xFF, 0xFF), [127, 127, 0, 0]),      # and D
            ((0xFF, 0xFF), [127, 0, 0, 0]),        # W let go
            ((0xFF, 0xFF), [0, 0, 0, 0]),
            ((0xFF, 0xFF), [0, 0, 20, -32]),       # the mouse's speed: forward is up
            ((0xFF, 0xFF), [0, 0, 0, 0]),          # stopped: back at centre
            ((0xFF, 0xEF), [0, 0, 0, 0]),          # MOUSE_LEFT: digital[9]
            ((0xF7, 0xEF), [0, 0, 0, 0]),          # with SPACE: digital[14]
            ((0xF7, 0xFF), [0, 0, 0, 0]),          # a frame for each change, even at the same moment
            ((0xFF, 0xFF), [0, 0, 0, 0]),
        ])
        # On its way up and back the stick never goes beyond where the speed holds it.
        self.assertTrue(all(0 <= decode(line)[1][2] <= 20 and -32 <= decode(line)[1][3] <= 0 for line in frames))
        self.assertEqual(frames[-1], NEUTRAL)

    def test_stopped_mouse_returns_exactly_to_centre(self):
        # A flick of 5 ms: smoothing takes the stick toward its target while
        # the speed holds, and brings it back once the mouse has stopped.
        for offset_type in ("radial", "per_axis"):
            with self.subTest(offset_type=offset_type):
                self.start_adapter()
                self.replay(SMOOTH % offset_type, timeline(mouse_move(500000, 504000, 20), "2500000 end"),
                            "--period", "2")
                xs = [decode(line)[1][2] for line in self.frames()]
                peak = xs.index(max(xs))
                self.assertGreater(xs[peak], 10)
                self.assertEqual(xs[:peak], sorted(xs[:peak]), "the stick only rises while the mouse moves")
                after = xs[peak:]
                self.assertEqual(after, sorted(after, reverse=True), "the stick only falls back once the mouse stops")
                self.assertGreater(len(set(after)), 10, "smoothing brings it back gradually")
                # Well before the end it is at centre, frame after frame.
                self.assertEqual(self.frames()[-20:], [NEUTRAL] * 20)
                self.tearDown()
                self.setUp()

    def test_tuning_changes_the_stick_live_and_prints_the_lines_to_keep(self):
        self.start_adapter()
        result = self.replay(TUNE, after_connect(timeline("200000 key F9 1\n"
                                            "200000 key F9 0\n"
                                            "250000 key UP 1\n"      # sensitivity 1.0 to 1.1, taken by the tuner
                                            "250000 key UP 0\n"
                                            "260000 key UP 1\n"      # to 1.2
                                            "260000 key UP 0\n"
                                            "300000 key W 1\n"       # other keys still play
                                            "350000 key W 0\n"
                                            "400000 key F9 1\n"
                                            "400000 key F9 0\n"
                                            "450000 key UP 1\n"      # a button again
                                            "500000 key UP 0\n"
                                            "600000 end\n",
                                            mouse_move(100000, 140000, 10),  # 40 counts per 4 ms
                                            mouse_move(300000, 330000, 10))))
        decoded = held(self.frames())
        self.assertEqual(decoded, [
            ((0xFF, 0xFF), [0, 0, 0, 0]),
            ((0xFF, 0xFF), [0, 0, 40, 0]),
            ((0xFF, 0xFF), [0, 0, 0, 0]),
            ((0xFF, 0xFF), [0, 127, 0, 0]),
            ((0xFF, 0xFF), [0, 127, 48, 0]),       # the same speed, 1.2 times the deflection
            ((0xFF, 0xFF), [0, 127, 0, 0]),
            ((0xFF, 0xFF), [0, 0, 0, 0]),
            ((0xFF, 0xFD), [0, 0, 0, 0]),          # UP: digital[3], once tuning is over
            ((0xFF, 0xFF), [0, 0, 0, 0]),
        ])
        out = result.stdout
        self.assertIn("tuning: 1 sensitivity, 2 exponent, 3 dead_zone, 4 offset, 5 smoothness, 6 y_scale, "
                      "7 offset_type, UP/DOWN change it, F9 ends tuning\n", out)
        self.assertIn("right stick x against sideways mouse speed", out)
        self.assertIn("sensitivity = 1.1\n", out)
        lines = ("[right_stick.mouse]\ndead_zone = 0.0\ny_scale = 1.0\noffset = 0.0\noffset_type = \"radial\"\n"
                 "exponent = 1.0\nsensitivity = 1.2\nsmoothness = 0.0\ninvert_y = false\n")
        self.assertIn("profile lines to keep:\n" + lines, out)
        self.assertIn("tuned profile profile: the lines to keep in " + os.path.join(self.dir, "profile.toml") + "\n" +
                      lines, out)
        # The lines make a profile as they stand.
        result = self.padmap("--check", self.write("tuned.toml", lines))
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_tuning_only_while_the_devices_are_taken(self):
        self.start_adapter()
        result = self.replay(TUNE, after_connect(timeline("100000 key F9 1\n"
                                            "110000 key UP 1\n"      # sensitivity 1.1
                                            "200000 key F12 1\n"     # let go: tuning ends with the lines
                                            "250000 key F9 1\n"      # refused while let go
                                            "260000 key UP 1\n"      # the desktop's
                                            "300000 key F12 1\n"
                                            "520000 end\n",
                                            # long enough to stand three frames on a loaded machine
                                            mouse_move(350000, 440000, 10))))
        self.assertEqual(held(self.frames()), [
            ((0xFF, 0xFF), [0, 0, 0, 0]),
            ((0xFF, 0xFF), [0, 0, 44, 0]),
            ((0xFF, 0xFF), [0, 0, 0, 0]),
        ])
        out = result.stdout
        self.assertEqual(out.count("profile lines to keep:\n"), 1, out)
        self.assertIn("sensitivity = 1.1\nsmoothness", out)
        self.assertIn("tuning needs the devices: press the grab key to take them first\n", out)
        # Stepped, the lines, the summary at exit; the UP while let go changed nothing.
        self.assertEqual(out.count("sensitivity = 1.1\n"), 3, out)
        self.assertNotIn("sensitivity = 1.2", out)

    def test_tuning_without_a_mouse_stick(self):
        self.start_adapter()
        result = self.replay("[buttons]\nUP = 3\n", "100000 key F9 1\n110000 key UP 1\n200000 end\n")
        self.assertIn("nothing to tune: profile profile has no mouse stick\n", result.stdout)
        self.assertIn(((0xFF, 0xFD), [0, 0, 0, 0]), [decode(line) for line in self.frames()])

    def test_period_sets_the_frame_rate(self):
        self.start_adapter()
        self.replay(DESK, "1000000 end\n", "--period", "20")
        # 50 frames a second; the connect and the close add one each.
        self.assertGreaterEqual(len(self.frames()), 35)
        self.assertLessEqual(len(self.frames()), 53)

    def test_quit_key_ends_it(self):
        # The recordings go on past the time-out: only the quit key stops padmap before it.
        late = "%d key SPACE 1\n" % ((TIMEOUT_S + 10) * 1000000)
        for name, recording in (("held W", "100000 key W 1\n200000 key F10 1\n" + late),
                                ("let go", "100000 key W 1\n200000 key F12 1\n300000 key F10 1\n" + late)):
            with self.subTest(name):
                self.start_adapter()
                result = self.replay(DESK, recording)
                self.assertIn("frames confirmed", result.stdout)
                self.assertEqual(runs([decode(line) for line in self.frames()]),
                                 [((0xFF, 0xFF), [0, 0, 0, 0]), ((0xFF, 0xFF), [0, 127, 0, 0]),
                                  ((0xFF, 0xFF), [0, 0, 0, 0])])
                # Left with everything released.
                self.assertEqual(self.frames()[-1], NEUTRAL)
                self.assertIn("console left with everything released\n", result.stdout)
                self.tearDown()
                self.setUp()

    def test_grab_key_lets_go_and_takes_again(self):
        self.start_adapter()
        result = self.replay(DESK, "100000 key W 1\n"
                                   "200000 key F12 1\n"        # let go
                                   "210000 key F12 0\n"
                                   "250000 key D 1\n"          # bound inputs change nothing now
                                   "260000 rel X 50\n"
                                   "270000 key MOUSE_LEFT 1\n"
                                   "300000 key D 0\n"
                                   "300000 key MOUSE_LEFT 0\n"
                                   "400000 key F12 1\n"        # taken again
                                   "410000 key F12 0\n"
                                   "450000 key W 0\n"          # W was forgotten with the letting go
                                   "500000 key D 1\n"          # mapping again
                                   "600000 key D 0\n"
                                   "700000 end\n")
        lengths = run_lengths(self.frames())
        self.assertEqual([frame for frame, _ in lengths], [
            ((0xFF, 0xFF), [0, 0, 0, 0]),
            ((0xFF, 0xFF), [0, 127, 0, 0]),        # W
            ((0xFF, 0xFF), [0, 0, 0, 0]),          # let go: all released, whatever is pressed
            ((0xFF, 0xFF), [127, 0, 0, 0]),        # taken again: D
            ((0xFF, 0xFF), [0, 0, 0, 0]),
        ])
        # While let go the console still gets frames, every period.
        self.assertGreater(lengths[2][1], 20)
        self.assertLess(result.stdout.index("devices let go"), result.stdout.index("devices taken"))

    def test_next_profile_key_switches_bindings(self):
        self.start_adapter()
        second = self.write("second.toml", SECOND)
        result = self.replay(DESK, "100000 key SPACE 1\n"
                                   "150000 key W 1\n"
                                   "200000 key F11 1\n"        # to the second profile
                                   "210000 key F11 0\n"
                                   "250000 key SPACE 0\n"      # forgotten with the switch: nothing
                                   "250000 key W 0\n"
                                   "300000 key SPACE 1\n"
                                   "350000 key W 1\n"
                                   "400000 key SPACE 0\n"
                                   "420000 key W 0\n"
                                   "500000 key F11 1\n"        # and back to the first
                                   "510000 key F11 0\n"
                                   "550000 key SPACE 1\n"
                                   "600000 key SPACE 0\n"
                                   "700000 end\n", more_profiles=[second])
        self.assertEqual(runs([decode(line) for line in self.frames()]), [
            ((0xFF, 0xFF), [0, 0, 0, 0]),
            ((0xF7, 0xFF), [0, 0, 0, 0]),          # SPACE: digital[14]
            ((0xF7, 0xFF), [0, 127, 0, 0]),        # W: up
            ((0xFF, 0xFF), [0, 0, 0, 0]),          # switched: held inputs released
            ((0xFF, 0xFE), [0, 0, 0, 0]),          # the second's SPACE: digital[0]
            ((0xFF, 0xFE), [0, -127, 0, 0]),       # its W: down
            ((0xFF, 0xFF), [0, -127, 0, 0]),
            ((0xFF, 0xFF), [0, 0, 0, 0]),
            ((0xF7, 0xFF), [0, 0, 0, 0]),          # the first's SPACE again
            ((0xFF, 0xFF), [0, 0, 0, 0]),
        ])
        profile = self.dir + "/profile.toml"
        self.assertEqual([line for line in result.stdout.splitlines() if line.startswith("profile ")],
                         ["profile profile (%s)" % profile, "profile second (%s)" % second,
                          "profile profile (%s)" % profile])

    def test_wheel_notches_pulse(self):
        self.start_adapter()
        self.replay(WHEEL, "100000 rel WHEEL 1\n"
                           "400000 rel WHEEL -1\n"
                           "400000 rel WHEEL_HI_RES -120\n"    # the same notch again, finer: ignored
                           "410000 rel WHEEL -1\n"             # soon after: a press of its own
                           "1000000 end\n", "--period", "10")
        lengths = run_lengths(self.frames())
        self.assertEqual([frame for frame, _ in lengths], [
            ((0xFF, 0xFF), [0, 0, 0, 0]),
            ((0xFF, 0xFD), [0, 0, 0, 0]),          # up: digital[3]
            ((0xFF, 0xFF), [0, 0, 0, 0]),
            ((0xFF, 0xF7), [0, 0, 0, 0]),          # down: digital[4]
            ((0xFF, 0xFF), [0, 0, 0, 0]),          # a pause
            ((0xFF, 0xF7), [0, 0, 0, 0]),          # and the second notch down
            ((0xFF, 0xFF), [0, 0, 0, 0]),
        ])
        # Each press and the pause between the two lasts 100 ms: about ten
        # frames, fewer where a loaded machine slows the loop (the pulse's time
        # itself is the mapper tests' to check); never a lone frame.
        for press in (1, 3, 4, 5):
            self.assertGreater(lengths[press][1], 1, lengths)

    def test_record_writes_what_it_plays(self):
        self.start_adapter()
        recording = ("100000 key W 1\n150000 rel X -3\n155000 rel WHEEL -1\n155000 rel WHEEL_HI_RES -120\n"
                     "160000 abs PAD_RZ 32767\n200000 key W 0\n")
        record = os.path.join(self.dir, "record.txt")
        self.replay(DESK, recording + "300000 end\n", "--record", record)
        with open(record) as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[:-1], recording.splitlines())
        time_us, word = lines[-1].split()
        self.assertEqual(word, "end")
        self.assertGreaterEqual(int(time_us), 300000)

    def test_a_recording_it_cannot_write_fails_it(self):
        # A full disk: the run goes on, but the end says the recording is cut short.
        self.start_adapter()
        result = self.padmap("--replay", self.write("replay.txt", "100000 key W 1\n300000 end\n"),
                             "--record", "/dev/full", self.write("profile.toml", DESK))
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("padmap: cannot write /dev/full: No space left on device\n", result.stderr)

    def test_adapter_unplugged_and_back(self):
        self.start_adapter("--unplug-after", "30")
        result = self.padmap("--replay", self.write("replay.txt", "600000 end\n"),
                             self.write("profile.toml", DESK))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # The adapter drops off after every 30 frames of a connection. The
        # exit's own line may come between a failure and the sender's next
        # word, since the loop says it at once and the sender finishes after.
        lines = [line for line in result.stdout.splitlines()
                 if line != "devices let go"]
        failures = [i for i, line in enumerate(lines) if line.startswith("send failed: 405 STATUS_SEND_FAILED: ")]
        self.assertTrue(failures, result.stdout)
        for i in failures:
            self.assertEqual(lines[i + 1], "adapter connected", result.stdout)
        self.assertGreater(len(self.frames()), 45)

    def test_a_stall_in_a_steady_move_gives_no_flick(self):
        # Ten counts in the middle of each 4 ms period for 1.5 s: a steady 10.
        # The adapter stalls once or more: it drops off after 60 frames (a
        # reconnect of some 100 ms), or holds one echo past the 200 ms the
        # library waits for it. Movement meanwhile must not pile up into
        # one frame.
        move = "".join("%d rel X 10\n" % (500000 + 2000 + 4000 * i) for i in range(375)) + "2100000 end\n"
        for faults in (["--unplug-after", "60"], ["--echo-delay-ms", "300", "--delay-only", "60"]):
            with self.subTest(faults=faults):
                try:
                    self.start_adapter(*faults)
                    result = self.padmap("--replay", self.write("replay.txt", move),
                                         self.write("profile.toml", DESK))
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    self.assertIn("send failed: ", result.stdout)
                    xs = [decode(line)[1][2] for line in self.frames()]
                    self.assertGreater(xs.count(10), 100, xs)
                    # A loop woken late on a busy machine moves a period's
                    # counts into the next (20 then 0), a few at worst; a
                    # stall of 100 ms or more piling up into one frame would
                    # carry 25 periods' worth and more (full deflection).
                    self.assertLessEqual(max(xs), 40, xs)
                finally:
                    self.tearDown()
                    self.setUp()

    def test_control_keys_act_while_the_adapter_hangs(self):
        # The let-go and quit keys are served while a connect to a silent
        # adapter (over a second) or a reconnect after a held echo goes on:
        # their lines come before the adapter's next word.
        cases = (("silent", ["--silent"], "300000 key F12 1\n400000 key F10 1\n", None, "cannot connect: "),
                 ("reconnecting", ["--echo-delay-ms", "1000", "--delay-only", "20"],
                  "600000 key F12 1\n700000 key F10 1\n", "send failed: ", "adapter connected"))
        for name, faults, recording, before, after in cases:
            with self.subTest(name):
                try:
                    self.start_adapter(*faults)
                    result = self.padmap("--replay", self.write("replay.txt", recording),
                                         self.write("profile.toml", DESK))
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    lines = result.stdout.splitlines()

                    def first(prefix, start=0):
                        return next(i for i, line in enumerate(lines) if i >= start and line.startswith(prefix))

                    start = first(before) + 1 if before else 0
                    let_go = first("devices let go: press the grab key", start)
                    quit = lines.index("devices let go", let_go)
                    self.assertLess(quit, first(after, start), result.stdout)
                    if before:
                        # Back once the adapter answers: left with everything released.
                        self.assertEqual(self.frames()[-1], NEUTRAL)
                    else:
                        # Still silent at the quit's one connect.
                        self.assertTrue(lines[-2].startswith("adapter did not confirm everything released"),
                                        result.stdout)
                finally:
                    self.tearDown()
                    self.setUp()

    def test_sigterm_ends_it_cleanly(self):
        self.start_adapter()
        profile = self.write("profile.toml", DESK)
        replay = self.write("replay.txt", "100000 key W 1\n60000000 end\n")
        padmap = subprocess.Popen([PROGRAMS["padmap"], "--replay", replay, profile], env=self.env,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            wait_for(lambda: any(decode(line)[1] == [0, 127, 0, 0] for line in self.frames()), "W's frame")
            padmap.send_signal(signal.SIGTERM)
            out, _ = padmap.communicate(timeout=TIMEOUT_S)
        finally:
            if padmap.poll() is None:
                padmap.kill()
                padmap.wait()
        self.assertEqual(padmap.returncode, 0, out)
        self.assertIn(" frames confirmed, 0 failed", out)
        self.assertEqual(self.frames()[-1], NEUTRAL)

    def test_record_keeps_nothing_typed_while_let_go(self):
        self.start_adapter()
        record = os.path.join(self.dir, "record.txt")
        self.replay(DESK, "100000 key W 1\n"
                          "200000 key F12 1\n"      # let go
                          "210000 key F12 0\n"
                          "250000 key P 1\n"        # typed for the desktop: a password, say
                          "260000 key P 0\n"
                          "270000 rel X 5\n"
                          "280000 key F11 1\n"      # padmap's own keys are kept
                          "400000 key F12 1\n"      # taken again
                          "410000 key F12 0\n"
                          "450000 key D 1\n"
                          "500000 end\n", "--record", record)
        with open(record) as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[:-1], ["100000 key W 1", "200000 key F12 1", "280000 key F11 1", "400000 key F12 1",
                                      "410000 key F12 0", "450000 key D 1"])
        self.assertTrue(lines[-1].endswith(" end"))

    def test_recording_reaches_the_file_while_it_runs(self):
        # Written at least once a second, not only at exit: the quit key comes
        # long after, so padmap is still running when the line is there.
        self.start_adapter()
        record = os.path.join(self.dir, "record.txt")
        replay = self.write("replay.txt", "100000 key W 1\n20000000 key F10 1\n")
        padmap = subprocess.Popen([PROGRAMS["padmap"], "--replay", replay, "--record", record,
                                   self.write("profile.toml", DESK)], env=self.env, stdout=subprocess.DEVNULL)
        try:
            def written():
                try:
                    with open(record) as f:
                        return f.read() == "100000 key W 1\n"
                except FileNotFoundError:
                    return False
            wait_for(written, "the recording's first line", timeout=10)
            self.assertIsNone(padmap.poll())
        finally:
            padmap.send_signal(signal.SIGTERM)
            padmap.wait(TIMEOUT_S)

    def test_no_adapter_said_in_words(self):
        result = self.padmap("--replay", self.write("replay.txt", "300000 end\n"), self.write("profile.toml", DESK))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout.count("cannot connect: 401 STATUS_ADAPTER_NOT_FOUND: no adapter found"), 1,
                         result.stdout)

    def test_profile_error_sends_nothing(self):
        self.start_adapter()
        profile = self.write("bad.toml", "[buttons]\nW = 3\n[left_stick.keys]\nW = [0, 300]\n")
        result = self.padmap("--replay", self.write("replay.txt", "100000 end\n"), profile)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, profile + ":4: 'W' must be a whole number from -127 to 127\n")
        self.assertEqual(self.frames(), [])

    def test_check(self):
        good = self.write("good.toml", DESK)
        bad = self.write("bad.toml", "[right_stick.mouse]\nexponent = 0\noffset = -2\n")
        result = self.padmap("--check", good)
        self.assertEqual((result.returncode, result.stdout), (0, good + ": ok (profile good)\n"))
        result = self.padmap("--check", good, bad, self.dir)
        self.assertEqual(result.returncode, 1)
        # Every mistake of every profile, each on a line of its own.
        self.assertEqual(result.stderr.splitlines(), [
            bad + ":2: exponent must be greater than 0, or the stick never returns to centre",
            bad + ":3: offset must be at least 0",
            self.dir + ": cannot be read: a directory, not a file"])

    def test_status_line_on_a_terminal(self):
        self.start_adapter()
        profile = self.write("desk.toml", DESK)
        replay = self.write("replay.txt", "100000 key W 1\n900000 key W 0\n1000000 end\n")
        pid, fd = pty.fork()
        if pid == 0:
            os.execve(PROGRAMS["padmap"], [PROGRAMS["padmap"], "--replay", replay, profile], self.env)
        output = b""
        while True:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
        os.close(fd)
        _, status = os.waitpid(pid, 0)
        self.assertEqual(os.WEXITSTATUS(status), 0)
        text = output.decode()
        # Redrawn in place: a carriage return, the line, the rest of the row cleared.
        self.assertRegex(text, r"\rdesk \| active \| \d+ fps \| rt \d+\.\d\d ms \| STATUS_OK \| "
                               r"L   \+0 \+127 \| R   \+0   \+0\x1b\[K")

    def test_bad_command_line(self):
        for args in (["--period", "0", "p.toml"], ["--frobnicate", "p.toml"], []):
            with self.subTest(args=args):
                result = self.padmap(*args)
                self.assertEqual(result.returncode, 2)
                self.assertRegex(result.stderr, r"^padmap: .* \(see --help\)\n$")

    def test_recording_without_end_ends_with_its_last_event(self):
        # As a recording cut short by a crash is: no end line.
        self.start_adapter()
        self.replay(DESK, "100000 key W 1\n300000 key W 0\n")
        self.assertEqual(runs([decode(line) for line in self.frames()]),
                         [((0xFF, 0xFF), [0, 0, 0, 0]), ((0xFF, 0xFF), [0, 127, 0, 0]),
                          ((0xFF, 0xFF), [0, 0, 0, 0])])

    def test_example_recording(self):
        """docs/padmap.md's recording, played through the example profile."""
        recording = os.path.join(SOURCE, "examples", "padmap-recording.txt")
        with open(recording) as f:
            text = f.read()
        with open(os.path.join(SOURCE, "docs", "padmap.md")) as f:
            self.assertIn("```\n" + text + "```\n", f.read(), "docs/padmap.md shows the example as it is")
        self.start_adapter()
        result = self.padmap("--replay", recording, os.path.join(SOURCE, "examples", "padmap-desk.toml"))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        frames = [decode(line) for line in runs(self.frames())]
        buttons = [frame[0] for frame in frames]
        self.assertIn(((0xFF, 0xFF), [0, 127, 0, 0]), frames)   # W: left stick up
        self.assertIn((0xFF, 0xEF), buttons)                      # MOUSE_LEFT: digital[9]
        self.assertIn((0xBF, 0xFF), buttons)                      # the notch down: digital[11]
        right = [axes[2:] for _, axes in frames]
        self.assertTrue(any(x > 0 for x, _ in right), frames)    # the mouse right
        self.assertTrue(any(y > 0 for _, y in right), frames)    # and forward: up
        self.assertTrue(all(x >= 0 and y >= 0 for x, y in right), frames)
        self.assertEqual(self.frames()[-1], NEUTRAL)

    def test_bad_recording_named(self):
        result = self.padmap("--replay", self.write("replay.txt", "10 key W 1\n5 key W 0\n"),
                             self.write("profile.toml", DESK))
        self.assertEqual(result.returncode, 1)
        self.assertIn("replay.txt:2: time 5 is earlier than the line before", result.stderr)


if __name__ == "__main__":
    for name, directory in zip(["padmap", "zav-virtual-adapter"], sys.argv[1:3]):
        PROGRAMS[name] = os.path.join(directory, name)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
