"""Damaged input gives a clear error (CorpusError), never another exception:
the gold fixture and a gold XML document cut and changed at random places
(fixed seed), and elements nested deeper than Python's recursion limit."""

import io
import random
import sys
import unittest

from corpus_support import GOLD, TempDirCase

from qxcorpus.conllu import read_conllu
from qxcorpus.model import CorpusError
from qxcorpus.score import evaluate
from qxcorpus.xmlio import read_xml, write_gold_xml

NOISE = ["\t", "\n", "\n\n", "-", ".", "#", "1-3", "0", "<", ">", "&", "<S>", "</W>", "<p>", "\x00", "é", " "]


def mutate(text, rng):
    out = text
    for _ in range(rng.randint(1, 4)):
        i = rng.randrange(len(out) + 1)
        kind = rng.random()
        if kind < 0.4:
            out = out[:i] + rng.choice(NOISE) + out[i:]
        elif kind < 0.8:
            out = out[:i] + out[i + rng.randint(1, 8):]
        else:
            out = out[:i]
    return out


class DamagedInput(TempDirCase):
    def check(self, read, text, gold):
        path = self.write("in", text)
        try:
            corpus = read(path)
            evaluate(gold, corpus)
        except CorpusError:
            pass

    def test_random_damage(self):
        rng = random.Random(18)
        gold = read_conllu(GOLD)
        with open(GOLD, encoding="utf-8") as f:
            conllu = f.read()
        buf = io.StringIO()
        write_gold_xml(gold, buf)
        xml = buf.getvalue()
        for n in range(500):
            with self.subTest(n=n):
                self.check(read_conllu, mutate(conllu, rng), gold)
                self.check(read_xml, mutate(xml, rng), gold)

    def test_deep_nesting(self):
        depth = sys.getrecursionlimit() + 100
        path = self.write("deep.xml", "<p>" + "<b>" * depth + "x" + "</b>" * depth + "</p>")
        with self.assertRaises(CorpusError) as e:
            read_xml(path)
        self.assertIn("nested too deeply", str(e.exception))


if __name__ == "__main__":
    unittest.main()
