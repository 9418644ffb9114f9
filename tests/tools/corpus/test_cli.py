"""The two commands end to end: outputs, exit statuses, messages; segmark
output scored when the program is built."""

import json
import os
import shutil
import subprocess
import sys
import unittest

from corpus_support import GOLD, LEXICON, TOOLS, TempDirCase, run_tool

from test_score import PERFECT


class Commands(TempDirCase):
    def test_reports_in_three_forms(self):
        pred = self.write("pred.xml", PERFECT.replace('"VBD">rained', '"VBN">rained'))
        js, html = os.path.join(self.tmp, "r.json"), os.path.join(self.tmp, "r.html")
        r = run_tool("sentag-eval", GOLD, pred, "--lexicon", LEXICON, "--json", js, "--html", html)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("tokens            P 100.00  R 100.00  F1 100.00  (gold 12, predicted 12, correct 12)",
                      r.stdout)
        self.assertIn("POS               accuracy  91.67  (11/12) of gold tokens", r.stdout)
        self.assertIn("  unknown words   accuracy  50.00  (1/2)", r.stdout)
        self.assertIn("  VBD      VBN             1  100.00", r.stdout)
        self.assertIn("1. s3 (1 error): It rained.", r.stdout)
        self.assertNotIn("per tag", r.stdout)
        r = run_tool("sentag-eval", GOLD, pred, "--per-tag")
        # VBD: gold came, did, rained; predicted came, did.
        self.assertIn("  VBD           3         2    100.00   66.67", r.stdout)
        with open(js, encoding="utf-8") as f:
            data = json.load(f)
        self.assertEqual(data["pos"]["all"], {"total": 12, "correct": 11, "accuracy": 11 / 12})
        with open(html, encoding="utf-8") as f:
            page = f.read()
        self.assertTrue(page.startswith("<!DOCTYPE html>"))
        # Self-contained: nothing to fetch, and a policy that forbids fetching.
        self.assertNotRegex(page, r"(?i)(src|href)\s*=|url\(|@import|<script")
        self.assertIn("default-src 'none'", page)
        self.assertEqual(page.count("class='hm"), len(data["pos"]["matrix"]))
        r = run_tool("sentag-eval", "-f", "json", GOLD, "-", stdin=PERFECT)
        self.assertEqual(json.loads(r.stdout)["tokens"]["f1"], 1.0)
        self.assertEqual(json.loads(r.stdout)["prediction"], "<stdin>")
        r = run_tool("sentag-eval", GOLD, "-", stdin="<corpus><p>Mr.")
        self.assertEqual(r.returncode, 2)
        self.assertIn("sentag-eval: <stdin>: not well-formed XML", r.stderr)

    def test_failures(self):
        bad_xml = self.write("bad.xml", "<corpus><p>Mr.")
        other = self.write("other.xml", "<corpus><p>Mrs. Smith came.</p></corpus>")
        cases = [
            (("sentag-eval",), 1, "the following arguments are required"),
            (("sentag-eval", GOLD, GOLD, "--worst", "-1"), 1, "--worst"),
            (("sentag-eval", GOLD, bad_xml), 2, "not well-formed XML"),
            (("sentag-eval", "-", "-"), 1, "only one of the inputs"),
            (("sentag-eval", GOLD, other), 2, "differ at visible character 2"),
            (("sentag-eval", GOLD, os.path.join(self.tmp, "none.xml")), 2, "No such file"),
            (("sentag-eval", GOLD, GOLD, "-o", os.path.join(self.tmp, "no", "dir.txt")), 3, "cannot write"),
            (("qx-conllu", "to-raw", bad_xml), 2, "expected 10 tab-separated columns"),
            (("qx-conllu", "compare", GOLD, other), 4, "differences"),
            (("qx-conllu", "frobnicate"), 1, "invalid choice"),
            (("qx-conllu", "to-gold", GOLD, "--tok-el", "W x"), 1, "--tok-el: 'W x' is not an XML name"),
        ]
        for (tool, *args), status, message in cases:
            with self.subTest(args=args):
                r = run_tool(tool, *args)
                self.assertEqual(r.returncode, status, r.stdout + r.stderr)
                self.assertIn(message, r.stdout + r.stderr)

    def test_compiled_lexicon(self):
        lex = self.write("lex.trie", "COMPILED TRIE 1\n")
        r = run_tool("sentag-eval", GOLD, GOLD, "--lexicon", lex, "--qxtrie", os.path.join(self.tmp, "none"))
        self.assertEqual(r.returncode, 2)
        self.assertIn("No such file", r.stderr)
        qxtrie = os.environ.get("QX_QXTRIE")
        if not qxtrie:
            self.skipTest("qxtrie not built (QX_QXTRIE)")
        r = run_tool("sentag-eval", GOLD, GOLD, "--lexicon", lex, "--qxtrie", qxtrie)
        self.assertEqual(r.returncode, 2)
        self.assertIn("qxtrie dump failed", r.stderr)
        trie = os.path.join(self.tmp, "good.trie")
        made = subprocess.run([qxtrie, "compile", "--lexicon", LEXICON, trie], capture_output=True, timeout=60)
        self.assertEqual(made.returncode, 0, made.stderr)
        pred = self.write("pred.xml", PERFECT.replace('"VBD">rained', '"VBN">rained'))
        r = run_tool("sentag-eval", "-f", "json", GOLD, pred, "--lexicon", trie, "--qxtrie", qxtrie)
        # The same two unknown words (Smith, rained) as with the plain file.
        self.assertEqual(json.loads(r.stdout)["pos"]["unknown"], {"total": 2, "correct": 1, "accuracy": 0.5})

    def test_gold_against_itself_in_both_formats(self):
        gold_xml = os.path.join(self.tmp, "gold.xml")
        self.assertEqual(run_tool("qx-conllu", "to-gold", GOLD, "-o", gold_xml).returncode, 0)
        with open(GOLD, encoding="utf-8") as f:
            piped = run_tool("qx-conllu", "to-gold", "-", stdin=f.read())
        with open(gold_xml, encoding="utf-8") as f:
            self.assertEqual(piped.stdout, f.read())
        for pred in (GOLD, gold_xml):
            r = run_tool("sentag-eval", "-f", "json", GOLD, pred)
            data = json.loads(r.stdout)
            self.assertEqual([data["tokens"]["f1"], data["pos"]["all"]["accuracy"],
                              data["sentence_breaks"]["all"]["f1"], data["periods"]["all"]["accuracy"]],
                             [1.0, 1.0, 1.0, 1.0])


class InstalledLayout(TempDirCase):
    def test_scripts_find_the_package_under_share(self):
        # The layout the install makes: bin/NAME and share/qxtools/python/qxcorpus.
        bin_dir = os.path.join(self.tmp, "bin")
        os.makedirs(bin_dir)
        shutil.copytree(os.path.join(TOOLS, "qxcorpus"),
                        os.path.join(self.tmp, "share", "qxtools", "python", "qxcorpus"),
                        ignore=shutil.ignore_patterns("__pycache__"))
        for name in ("sentag-eval", "qx-conllu"):
            shutil.copy(os.path.join(TOOLS, name), bin_dir)
        env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1", PYTHONPATH="")
        r = subprocess.run([sys.executable, os.path.join(bin_dir, "sentag-eval"), "-f", "json", GOLD, GOLD],
                           capture_output=True, text=True, env=env, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(json.loads(r.stdout)["tokens"]["f1"], 1.0)
        r = subprocess.run([sys.executable, os.path.join(bin_dir, "qx-conllu"), "to-raw", GOLD],
                           capture_output=True, text=True, env=env, timeout=120)
        self.assertIn("<p id=\"p2\">It rained.</p>", r.stdout)


@unittest.skipUnless(os.environ.get("QX_SEGMARK") and os.environ.get("QX_TOKENIZER_RULES"),
                     "segmark not built (QX_SEGMARK, QX_TOKENIZER_RULES)")
class SegmarkOutput(TempDirCase):
    def test_tokens_of_raw_text(self):
        raw = os.path.join(self.tmp, "raw.xml")
        self.assertEqual(run_tool("qx-conllu", "to-raw", GOLD, "-o", raw).returncode, 0)
        seg = subprocess.run([os.environ["QX_SEGMARK"], "-q", ".*/p", os.environ["QX_TOKENIZER_RULES"], raw],
                             capture_output=True, timeout=120)
        self.assertEqual(seg.returncode, 0, seg.stderr)
        pred = self.write("seg.xml", seg.stdout.decode("utf-8"))
        r = run_tool("sentag-eval", "-f", "json", GOLD, pred)
        data = json.loads(r.stdout)
        # segmark cuts Mr. into Mr and . and didn't into did and n't: of 13
        # tokens 11 are gold tokens, and 11 of the 12 gold tokens are found.
        self.assertEqual(data["tokens"]["correct"], 11)
        self.assertEqual((data["tokens"]["gold"], data["tokens"]["predicted"]), (12, 13))
        self.assertIsNone(data["pos"])


if __name__ == "__main__":
    unittest.main()
