"""The HTML report in a real headless browser (chromium, skipped when it is
not installed): the page renders, its heat map has one cell per tag pair
seen, its bars follow the figures, and it asks for nothing but itself.

The browser is driven over its DevTools pipe; every request the page makes
is reported as a Network.requestWillBeSent event. Name resolution is mapped
to nothing and the proxy points at a closed port, so even a missed request
could not leave the machine. A control page with an external image shows
that the watch sees requests."""

import json
import os
import select
import shutil
import subprocess
import time
import unittest

from corpus_support import GOLD, LEXICON, TempDirCase

from qxcorpus.cli import load_lexicon
from qxcorpus.conllu import read_conllu
from qxcorpus.html_report import to_html
from qxcorpus.score import evaluate
from qxcorpus.xmlio import read_xml

from test_score import PERFECT


def find_browser():
    for name in (os.environ.get("QX_CHROMIUM"), "chromium", "chromium-browser", "google-chrome"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


class DevTools:
    """A minimal DevTools protocol client over --remote-debugging-pipe."""

    def __init__(self, exe, profile, timeout=60):
        cmd_r, cmd_w = os.pipe()
        ev_r, ev_w = os.pipe()
        args = [exe, "--headless", "--remote-debugging-pipe", f"--user-data-dir={profile}",
                "--no-first-run", "--no-default-browser-check", "--disable-gpu",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-extensions", "--host-resolver-rules=MAP * ~NOTFOUND",
                "--proxy-server=127.0.0.1:9", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        # The browser reads commands on descriptor 3 and writes on 4.
        self.proc = subprocess.Popen(["sh", "-c", f'exec "$@" 3<&{cmd_r} 4>&{ev_w}', "sh", *args],
                                     pass_fds=(cmd_r, ev_w), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(cmd_r)
        os.close(ev_w)
        self.out, self.inp = cmd_w, ev_r
        self.buf = b""
        self.next_id = 0
        self.events = []
        self.deadline = time.monotonic() + timeout

    def _message(self):
        while b"\0" not in self.buf:
            left = self.deadline - time.monotonic()
            if left <= 0 or not select.select([self.inp], [], [], left)[0]:
                raise TimeoutError("the browser did not answer in time")
            chunk = os.read(self.inp, 65536)
            if not chunk:
                raise EOFError("the browser closed its pipe")
            self.buf += chunk
        raw, self.buf = self.buf.split(b"\0", 1)
        return json.loads(raw)

    def call(self, method, params=None, session=None):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        os.write(self.out, json.dumps(msg).encode() + b"\0")
        while True:
            m = self._message()
            if m.get("id") == self.next_id:
                if "error" in m:
                    raise RuntimeError(f"{method}: {m['error']}")
                return m.get("result", {})
            self.events.append(m)

    def wait_event(self, method):
        for m in self.events:
            if m.get("method") == method:
                return m
        while True:
            m = self._message()
            self.events.append(m)
            if m.get("method") == method:
                return m

    def close(self):
        try:
            self.call("Browser.close")
        except (OSError, EOFError, TimeoutError, RuntimeError):
            pass
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.out)
        os.close(self.inp)


PAGE_FACTS = """JSON.stringify({
  cells: [...document.querySelectorAll('#heatmap td.hm')].map(td => [td.dataset.gold, td.dataset.pred, +td.textContent]),
  heat: (r => [r.width, r.height])(document.getElementById('heatmap').getBoundingClientRect()),
  bars: [...document.querySelectorAll('#tagbars tr')].slice(1).map(tr =>
          [tr.cells[0].textContent, ...[...tr.querySelectorAll('.bar')].map(b => b.getBoundingClientRect().width),
           tr.querySelector('.track').getBoundingClientRect().width]),
  title: document.title})"""


@unittest.skipUnless(find_browser(), "no chromium browser installed")
class ReportInBrowser(TempDirCase):
    def open_page(self, path):
        browser = DevTools(find_browser(), os.path.join(self.tmp, "profile"))
        try:
            target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
            session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
            for domain in ("Network", "Page", "Runtime"):
                browser.call(f"{domain}.enable", session=session)
            browser.call("Page.navigate", {"url": "file://" + path}, session=session)
            browser.wait_event("Page.loadEventFired")
            facts = browser.call("Runtime.evaluate", {"expression": PAGE_FACTS, "returnByValue": True},
                                 session=session)["result"].get("value")
            requests = [m["params"]["request"]["url"] for m in browser.events
                        if m.get("method") == "Network.requestWillBeSent"]
            errors = [m for m in browser.events if m.get("method") == "Runtime.exceptionThrown"]
            return facts, requests, errors
        finally:
            browser.close()

    def test_report_renders_offline(self):
        pred = PERFECT.replace('<W C="NNP">Smith', '<W C="NN">Smith').replace('"VBD">rained', '"VBN">rained')
        result = evaluate(read_conllu(GOLD), read_xml(self.write("pred.xml", pred)), load_lexicon([LEXICON]))
        page = self.write("report.html", to_html(result))
        facts, requests, errors = self.open_page(page)
        self.assertEqual(errors, [])
        self.assertEqual(requests, ["file://" + page])
        facts = json.loads(facts)
        self.assertTrue(facts["title"].startswith("sentag-eval"))
        pairs = sorted((c["gold"], c["predicted"], c["count"]) for c in result["pos"]["matrix"])
        self.assertEqual(sorted(tuple(c) for c in facts["cells"]), pairs)
        self.assertGreater(facts["heat"][0], 0)
        self.assertGreater(facts["heat"][1], 0)
        bars = {tag: (p, r, track) for tag, p, r, track in facts["bars"]}
        self.assertEqual(set(bars), set(result["pos"]["per_tag"]))
        for tag, (p, r, track) in bars.items():
            s = result["pos"]["per_tag"][tag]
            with self.subTest(tag=tag):
                self.assertGreater(track, 0)
                self.assertAlmostEqual(p / track, s["precision"] or 0.0, delta=0.02)
                self.assertAlmostEqual(r / track, s["recall"] or 0.0, delta=0.02)

    def test_the_watch_sees_outside_requests(self):
        page = self.write("control.html", "<!DOCTYPE html><html><body>"
                          "<img src='http://example.invalid/x.png'><div id='heatmap'></div></body></html>")
        _, requests, _ = self.open_page(page)
        self.assertIn("http://example.invalid/x.png", requests)


if __name__ == "__main__":
    unittest.main()
