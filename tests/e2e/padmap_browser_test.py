#!/usr/bin/env python3
"""padmap's page in a real browser (headless Chromium through Selenium): the
page's script shows the live state, a setting typed into it changes the
frames at zav-virtual-adapter, its save button writes the profile, a
recording started and stopped from it is written beside the profile and its
sticks plotted, the profile file edited by hand shows its mistake at its line,
and the browser reports no error (a refused script, a broken request). With
ZAV_PAGE_SCREENSHOT set, the page at the end is kept there as a PNG.

Usage: padmap_browser_test.py BINDIR_OF_PADMAP BINDIR_OF_VIRTUAL_ADAPTER [unittest args]"""

import os
import re
import signal
import sys
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from padmap_test import PROGRAMS, TIMEOUT_S, decode, wait_for  # noqa: E402
from padmap_ui_test import PROFILE, PageFixture  # noqa: E402


class Browser(PageFixture):
    def start_browser(self):
        options = Options()
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                         "--window-size=1200,2300", "--user-data-dir=" + os.path.join(self.dir, "chromium")):
            options.add_argument(argument)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(options=options, service=Service(os.environ.get("CHROMEDRIVER", "chromedriver")))
        return self.driver

    def tearDown(self):
        # The browser first: it writes into its folder, which the fixture
        # removes, until it has quit.
        if getattr(self, "driver", None) is not None:
            self.driver.quit()
        super().tearDown()

    def test_the_page_shows_the_live_state_and_changes_and_saves_settings(self):
        self.start_adapter()
        # Long enough for a browser's start on a loaded machine; the replay ends it.
        profile, recording = self.steady_mouse(seconds=20)
        process, address, _, _ = self.start_padmap(profile, recording)
        driver = self.start_browser()
        driver.get(address)
        wait = WebDriverWait(driver, TIMEOUT_S)
        wait.until(lambda d: d.find_element(By.ID, "right-value").text == "20, 0")
        self.assertEqual(driver.find_element(By.ID, "connection").text, "live")
        self.assertIn("STATUS_OK", driver.find_element(By.ID, "status").text)
        self.assertEqual(driver.find_element(By.ID, "sources").text, "the recording played back")
        self.assertGreater(float(driver.find_element(By.ID, "fps").text), 0)

        field = driver.find_element(By.ID, "number-sensitivity")
        self.assertEqual(field.get_attribute("value"), "1")
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys("2", Keys.TAB)
        wait.until(lambda d: d.find_element(By.ID, "right-value").text == "40, 0")
        wait_for(lambda: any(decode(line)[1][2] == 40 for line in self.frames()), "frames at the new sensitivity")

        driver.find_element(By.ID, "save").click()
        wait.until(lambda d: "saved to" in d.find_element(By.ID, "message").text)
        with open(profile) as f:
            self.assertEqual(f.read(), PROFILE.replace("sensitivity = 1.0", "sensitivity = 2.0"))

        # A recording while the replay moves the mouse: the sticks as sent, plotted.
        record = driver.find_element(By.ID, "record")
        self.assertEqual(record.text, "Record")
        record.click()
        wait.until(lambda d: d.find_element(By.ID, "record").text == "Stop recording")
        recording = os.path.join(self.dir, "padmap-recording-1.txt")
        self.assertIn(recording, driver.find_element(By.ID, "record-state").text)
        wait_for(lambda: os.path.getsize(recording) > 0, "the recording's first second written")
        driver.find_element(By.ID, "record").click()
        wait.until(lambda d: "frames over" in d.find_element(By.ID, "trace-summary").text)
        self.assertEqual(driver.find_element(By.ID, "record").text, "Record")
        summary = driver.find_element(By.ID, "trace-summary").text
        frames = int(re.search(r"(\d+) frames over", summary).group(1))
        self.assertGreater(frames, 10, summary)
        # The right stick's x (drawn in red) stands at 40 over the plot: its pixels are there.
        drawn = driver.execute_script("""
            const c = document.getElementById("trace").getContext("2d");
            const data = c.getImageData(0, 0, 480, 220).data;
            let red = 0;
            for (let i = 0; i < data.length; i += 4) if (data[i] > 150 && data[i + 1] < 90 && data[i + 3] > 0) red++;
            return red;""")
        self.assertGreater(drawn, 200)
        with open(recording) as f:
            lines = f.read().splitlines()
        self.assertIn("rel X 5", lines[0])
        self.assertTrue(lines[-1].endswith(" end"), lines[-1])

        # The file edited by hand into a mistake: shown at its line, the mapper plays on as loaded.
        with open(profile, "w") as f:
            f.write(PROFILE.replace("sensitivity = 1.0", "sensitivty = 2.0"))
        driver.find_element(By.ID, "check").click()
        wait.until(lambda d: "1 mistake" in d.find_element(By.ID, "file-state").text)
        self.assertIn("changed on disk", driver.find_element(By.ID, "file-state").text)
        marked = driver.find_elements(By.CSS_SELECTOR, "#file li.mistake")
        self.assertEqual(len(marked), 1)
        lines = driver.find_elements(By.CSS_SELECTOR, "#file li")
        self.assertEqual(lines.index(marked[0]) + 1, PROFILE.splitlines().index("sensitivity = 1.0   # as loaded") + 1)
        self.assertIn("unknown setting 'sensitivty'", marked[0].text)
        self.assertEqual(driver.find_element(By.ID, "right-value").text, "40, 0")

        # The page as the docs show it, taken here so that it stays true.
        screenshot = os.environ.get("ZAV_PAGE_SCREENSHOT")
        if screenshot:
            driver.execute_script("window.scrollTo(0, 0)")
            self.assertTrue(driver.save_screenshot(screenshot))
            with open(screenshot, "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        # Nothing refused (the page asks for no icon: the browser's own try is not the page's).
        errors = [entry for entry in driver.get_log("browser")
                  if entry["level"] == "SEVERE" and "favicon.ico" not in entry["message"]]
        self.assertEqual(errors, [])
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(TIMEOUT_S), 0)


if __name__ == "__main__":
    for name, directory in zip(["padmap", "zav-virtual-adapter"], sys.argv[1:3]):
        PROGRAMS[name] = os.path.join(directory, name)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
