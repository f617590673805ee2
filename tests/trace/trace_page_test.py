"""The page of `pdvkit trace --html` in a real browser (headless Chromium): it makes no request
but for its own file; it holds one .exchange and one .fault element for each exchange and fault of
the JSON, with their attributes; clicking a failed exchange in the list moves the timeline's
visible range to it; from the opening view `n` goes to the first failure; #exchange-N opens the
page on that exchange; no two labels of the timeline print over one another; a frame cut by the
next unit is drawn no further than that unit; and a screenshot is kept as an artifact.

usage: trace_page_test.py PDVKIT_CLI FIXTURES_DIR ARTIFACT_DIR
Exits with 77 (skipped) when Chromium, its driver or Selenium is not installed.
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import headless_chromium  # noqa: E402

CLI, FIXTURES, ARTIFACTS = sys.argv[1], sys.argv[2], sys.argv[3]


def record(path, *options):
    subprocess.run([CLI, "pinpad", "--sim"] + list(options) + ["A1"], capture_output=True,
                   env=dict(os.environ, PDVKIT_TRACE=path), timeout=60, check=False)


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        live = os.path.join(cls.dir.name, "live.log")
        for options in (["--nak", "2"], ["--bad-check", "1"], ["--silent", "5"], ["--stray", "04"],
                        ["--reply", "A1=HELLO"]):
            record(live, *options)
        cls.files = [os.path.join(FIXTURES, "two_sessions_a.log"),
                     os.path.join(FIXTURES, "two_sessions_b.log"), live]
        cls.page = os.path.join(cls.dir.name, "trace.html")
        run = subprocess.run([CLI, "trace", "--json", "--html", cls.page] + cls.files,
                             capture_output=True, text=True, timeout=60, check=True)
        cls.doc = json.loads(run.stdout)
        cls.browser = headless_chromium.Browser(width=1400, height=900)
        cls.url = "file://" + cls.page
        cls.browser.open(cls.url)
        cls.browser.driver.implicitly_wait(10)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.dir.cleanup()

    def find(self, selector):
        from selenium.webdriver.common.by import By
        return self.browser.driver.find_elements(By.CSS_SELECTOR, selector)

    def test_1_no_request_but_its_own_file(self):
        self.assertEqual(set(self.browser.requests()), {self.url})

    def test_2_elements_match_the_json(self):
        exchanges = self.find(".exchange")
        self.assertEqual(len(exchanges), len(self.doc["exchanges"]))
        for element, exchange in zip(exchanges, self.doc["exchanges"]):
            self.assertEqual(element.get_attribute("data-status"), exchange["status_name"])
            self.assertEqual(element.get_attribute("data-attempts"), str(exchange["attempts"]))
            self.assertEqual(element.get_attribute("data-port"), exchange["port"])
        kinds = sorted(f.get_attribute("data-kind") for f in self.find(".fault"))
        self.assertEqual(kinds, sorted(k for e in self.doc["exchanges"] for k in e["faults"]))
        totals = {}
        for port in self.doc["ports"]:
            for kind, n in port["faults"].items():
                totals[kind] = totals.get(kind, 0) + n
        self.assertEqual(sum(totals.values()), len(kinds))

    def test_3_clicking_a_failure_moves_the_timeline_to_it(self):
        timeline = self.find("#timeline")[0]
        before = (int(timeline.get_attribute("data-from-ms")),
                  int(timeline.get_attribute("data-to-ms")))
        self.assertLess(before[0], before[1])
        failed = [e for e in self.find(".exchange") if e.get_attribute("data-status") != "ppOk"]
        self.assertTrue(failed)
        row = failed[-1]
        self.browser.driver.execute_script("arguments[0].scrollIntoView()", row)
        row.click()
        after = (int(timeline.get_attribute("data-from-ms")),
                 int(timeline.get_attribute("data-to-ms")))
        self.assertNotEqual(after, before)
        start, ms = int(row.get_attribute("data-start-ms")), int(row.get_attribute("data-ms"))
        self.assertLessEqual(after[0], start)
        self.assertGreaterEqual(after[1], start + ms)
        self.assertLess(after[1] - after[0], before[1] - before[0])
        # The failed exchange's span is drawn in view, with a label besides its colour.
        spans = self.find("#timeline rect.span.failed")
        self.assertTrue(spans)
        os.makedirs(ARTIFACTS, exist_ok=True)
        self.browser.driver.execute_script("window.scrollTo(0, 0)")
        shot = os.path.join(ARTIFACTS, "trace-page.png")
        self.assertTrue(self.browser.driver.save_screenshot(shot))
        self.assertGreater(os.path.getsize(shot), 1000)
        self.assertEqual(set(self.browser.requests()), set())  # the click loaded nothing

    def open_trace(self, name, lines):
        """Writes `lines` as a trace and opens its page."""
        trace = os.path.join(self.dir.name, name + ".log")
        with open(trace, "w") as f:
            f.write("\n".join(lines) + "\n")
        page = os.path.join(self.dir.name, name + ".html")
        subprocess.run([CLI, "trace", "--html", page, trace], capture_output=True, timeout=60,
                       check=True)
        self.browser.open("file://" + page)

    def press(self, key):
        self.browser.driver.execute_script(
            "document.getElementById('timeline').dispatchEvent("
            "new KeyboardEvent('keydown', {key: arguments[0], bubbles: true}))", key)

    def label_boxes(self):
        """The box of each label the timeline shows, with its text."""
        return self.browser.driver.execute_script("""
            var out = [];
            document.querySelectorAll('#timeline svg text').forEach(function (t) {
              var r = t.getBoundingClientRect();
              if (r.width > 0 && getComputedStyle(t).display !== 'none')
                out.push([t.firstChild.textContent, r.left, r.top, r.right, r.bottom]);
            });
            return out;""")

    def failed_rows(self):
        return [e for e in self.find(".exchange") if e.get_attribute("data-status") != "ppOk"]

    def assert_centred_on(self, row):
        timeline = self.find("#timeline")[0]
        low, high = (int(timeline.get_attribute("data-from-ms")),
                     int(timeline.get_attribute("data-to-ms")))
        start, ms = int(row.get_attribute("data-start-ms")), int(row.get_attribute("data-ms"))
        self.assertLessEqual(abs((low + high) / 2 - (start + ms / 2)), 1, (low, high, start, ms))
        self.assertIn("current", row.get_attribute("class"))

    def test_4_the_first_n_goes_to_the_first_failure(self):
        # From the opening view, the whole trace, not to a failure past its middle: a trace with a
        # failure before its middle and one after.
        lines = []
        for second, command, status in ((0, "A1", "ppNoAnswer"), (30, "B2", "ppOk"),
                                        (60, "C3", "ppNoAnswer")):
            stamp = "2026-12-24 10:%02d:%02d" % (second // 60, second % 60)
            lines += ["%s.000  pid 9  COM1 = /dev/ttyS0  host > pad  02 %s 03 00  STX '%s' ETX "
                      "LRC=00" % (stamp, " ".join("%02x" % ord(c) for c in command), command),
                      "%s.040  pid 9  COM1 = /dev/ttyS0  pad > host  06  ACK" % stamp,
                      "%s.900  pid 9  COM1 = /dev/ttyS0  end  %s  900 ms" % (stamp, status)]
        self.open_trace("two_failures", lines)
        failed = self.failed_rows()
        self.assertEqual(len(failed), 2)
        self.press("n")
        self.assert_centred_on(failed[0])

    def test_5_a_link_opens_the_page_on_its_exchange(self):
        self.browser.open(self.url)
        failed = self.failed_rows()[-1]
        number = int(failed.get_attribute("data-e")) + 1
        self.assertEqual(failed.get_attribute("id"), "exchange-%d" % number)
        link = failed.find_element("css selector", "a")
        self.assertTrue(link.get_attribute("href").endswith("#exchange-%d" % number))
        self.browser.open(self.url + "#exchange-%d" % number)
        self.assertEqual(self.failed_rows()[-1].get_attribute("data-e"), str(number - 1))
        self.assert_centred_on(self.failed_rows()[-1])

    def test_6_no_two_labels_meet(self):
        # The trace of faults, sessions and failed opens, in the opening view and on each failure.
        self.browser.open(self.url)
        for view in range(1 + len(self.failed_rows())):
            if view > 0:
                self.press("n")
            boxes = self.label_boxes()
            marks = [b for b in boxes if b[0] not in ("host", "pad") and not b[0][0].isdigit()]
            self.assertGreater(len(marks), len(self.doc["ports"]), boxes)  # more than port names
            for i, a in enumerate(boxes):
                for b in boxes[i + 1:]:
                    meet = a[1] < b[3] and b[1] < a[3] and a[2] < b[4] and b[2] < a[4]
                    self.assertFalse(meet, (view, a, b))

    def test_7_a_cut_frame_ends_where_the_next_unit_begins(self):
        # The pad's answer stops after 60 of its bytes (half a second of line at 1200 baud) and
        # the host's NAK comes 40 ms after it began.
        head = "2026-12-24 10:00:0%s  pid 9  COM1 = /dev/ttyS0  "
        cut = "02 " + " ".join(["41"] * 59)
        self.open_trace("cut", [
            head % "0.000" + "host > pad  02 41 31 03 73  STX 'A1' ETX LRC=73",
            head % "0.040" + "pad > host  06  ACK",
            head % "0.200" + "pad > host  %s  STX 'AAAA'" % cut,
            head % "0.240" + "host > pad  15  NAK",
            head % "0.400" + "pad > host  02 4f 4b 03 07  STX 'OK' ETX LRC=07",
            head % "0.420" + "host > pad  06  ACK",
            head % "0.900" + "end  ppOk  900 ms",
            head % "3.000" + "host > pad  02 42 32 03 73  STX 'B2' ETX LRC=73",
            head % "3.500" + "end  ppNoAnswer  500 ms"])
        (frame,) = self.find("#timeline rect.box.pad.bad")
        following = self.find('#timeline [data-i="%d"]' % (int(frame.get_attribute("data-i")) + 1))
        self.assertEqual(following[0].text if following[0].tag_name == "text" else None, "\u2715N")
        box = self.browser.driver.execute_script(
            "return [arguments[0].getBoundingClientRect(), arguments[1].getBoundingClientRect()]"
            ".map(function (r) { return [r.left, r.right]; })", frame, following[0])
        self.assertGreater(box[0][1], box[0][0])
        self.assertLessEqual(box[0][1], box[1][0])


if __name__ == "__main__":
    why = headless_chromium.available()
    if why:
        print("skipped:", why)
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
