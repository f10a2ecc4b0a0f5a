#!/usr/bin/env python3
"""padmap --ui starts its page and answers a plain HTTP client (for the
Windows build under wine, where no adapter is there: padmap keeps retrying).

Usage: page_answers_test.py DIRECTORY [RUNNER...] PADMAP"""

import os
import re
import subprocess
import sys
import urllib.error
import urllib.request

TIMEOUT_S = 60


def main():
    directory, command = sys.argv[1], sys.argv[2:]
    profile = os.path.join(directory, "page.toml")
    recording = os.path.join(directory, "page-replay.txt")
    with open(profile, "w") as f:
        f.write("[right_stick.mouse]\nsensitivity = 2.0\n")
    with open(recording, "w") as f:
        f.write("3000000 end\n")
    padmap = subprocess.Popen(command + ["--ui", "0", "--replay", recording, profile], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
    try:
        first = padmap.stdout.readline().strip()
        match = re.match(r"padmap: page at (http://127\.0\.0\.1:(\d+))/\?token=([0-9a-f]{32})$", first)
        assert match, "no address: " + first
        base, token = match.group(1), match.group(3)
        with urllib.request.urlopen(base + "/?token=" + token, timeout=TIMEOUT_S) as page:
            assert "<!doctype html>" in page.read().decode()
        request = urllib.request.Request(base + "/api/curve", headers={"X-Padmap-Token": token})
        with urllib.request.urlopen(request, timeout=TIMEOUT_S) as curve:
            assert b'"sensitivity":2.0' in curve.read()
        try:
            urllib.request.urlopen(base + "/api/curve", timeout=TIMEOUT_S)
            raise AssertionError("answered without the token")
        except urllib.error.HTTPError as refused:
            assert refused.code == 403, refused.code
        # Not to the end of its output: under wine a desktop process holds that open some 15 s longer.
        assert padmap.wait(timeout=TIMEOUT_S) == 0, padmap.returncode
    finally:
        if padmap.poll() is None:
            padmap.kill()
        padmap.stdout.close()
    print("page answered: 1 passed, 0 failed")


if __name__ == "__main__":
    main()
