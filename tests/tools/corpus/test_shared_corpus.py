"""The English dev set of the shared corpus (read from QX_SHARED_DIR, skipped
when absent): the CoNLL-U -> gold XML -> CoNLL-U round trip keeps every
sentence, and the gold scored against itself through XML is perfect."""

import io
import os
import unittest

from corpus_support import SHARED, TempDirCase, run_tool

from qxcorpus.conllu import read_conllu
from qxcorpus.score import evaluate
from qxcorpus.xmlio import paragraph_text, read_xml, write_gold_xml

DEV = os.path.join(SHARED, "corpus", "en_ewt", "en_ewt-ud-dev.conllu")


@unittest.skipUnless(os.path.exists(DEV), f"{DEV} not present")
class DevSet(TempDirCase):
    def test_round_trip_and_gold_against_gold(self):
        gold = read_conllu(DEV)
        self.assertEqual((len(gold.paragraphs), sum(1 for _ in gold.sentences())), (750, 2001))
        buf = io.StringIO()
        write_gold_xml(gold, buf)
        xml = self.write("dev.gold.xml", buf.getvalue())
        r = run_tool("qx-conllu", "from-xml", xml, "-o", os.path.join(self.tmp, "rt.conllu"))
        self.assertEqual(r.returncode, 0, r.stderr)
        r = run_tool("qx-conllu", "compare", DEV, os.path.join(self.tmp, "rt.conllu"))
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertIn("identical", r.stdout)
        result = evaluate(gold, read_xml(xml))
        for part in (result["tokens"], result["sentence_breaks"]["all"],
                     result["sentence_breaks"]["inside_paragraphs"]):
            self.assertEqual((part["precision"], part["recall"]), (1.0, 1.0))
        self.assertEqual(result["pos"]["all"]["accuracy"], 1.0)
        self.assertEqual(result["periods"]["all"]["accuracy"], 1.0)
        # Every paragraph's raw text holds its sentences' texts in order.
        for par in gold.paragraphs:
            text = paragraph_text(par)
            self.assertEqual("".join(text.split()), "".join("".join(s.text.split()) for s in par.sentences))


if __name__ == "__main__":
    unittest.main()
