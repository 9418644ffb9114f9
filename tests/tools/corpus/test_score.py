"""Scores of small hand-written predictions against tests/data/corpus/gold.conllu.

The gold has 3 sentences in 2 paragraphs and 12 tokens:
  p1: [Mr. Smith came .] [He did n't stay .]      p2: [It rained .]
so 2 sentence breaks (before He, inside p1; before It, a paragraph start) and
4 periods (Mr. an abbreviation, three full stops). Every expected figure
below is worked out by hand in the comment beside it."""

import unittest

from corpus_support import GOLD, LEXICON, TempDirCase

from qxcorpus.cli import load_lexicon
from qxcorpus.conllu import read_conllu
from qxcorpus.model import CorpusError
from qxcorpus.score import evaluate
from qxcorpus.xmlio import read_xml

S1 = '<W C="NNP" N="A">Mr.</W> <W C="NNP">Smith</W> <W C="VBD">came</W><W C="." T=".">.</W>'
S2 = '<W C="PRP">He</W> <W C="VBD">did</W><W C="RB">n\'t</W> <W C="VB">stay</W><W C="." T=".">.</W>'
S3 = '<W C="PRP">It</W> <W C="VBD">rained</W><W C="." T=".">.</W>'


def document(p1, p2=f"<S>{S3}</S>"):
    return f'<corpus><doc id="d1"><p id="p1">{p1}</p><p id="p2">{p2}</p></doc></corpus>'


PERFECT = document(f"<S>{S1}</S> <S>{S2}</S>")


def pct(x):
    return None if x is None else round(100 * x, 2)


class Scores(TempDirCase):
    def score(self, xml, lexicon=None):
        return evaluate(read_conllu(GOLD), read_xml(self.write("pred.xml", xml)), lexicon)

    def assertPRF(self, s, correct, gold, predicted, p, r, f):
        self.assertEqual((s["correct"], s["gold"], s["predicted"]), (correct, gold, predicted))
        self.assertEqual((pct(s["precision"]), pct(s["recall"]), pct(s["f1"])), (p, r, f))

    def test_perfect_prediction(self):
        r = self.score(PERFECT)
        self.assertPRF(r["tokens"], 12, 12, 12, 100.0, 100.0, 100.0)
        self.assertEqual(pct(r["pos"]["all"]["accuracy"]), 100.0)
        self.assertPRF(r["sentence_breaks"]["all"], 2, 2, 2, 100.0, 100.0, 100.0)
        self.assertPRF(r["sentence_breaks"]["inside_paragraphs"], 1, 1, 1, 100.0, 100.0, 100.0)
        self.assertEqual((r["periods"]["all"]["correct"], r["periods"]["all"]["total"]), (4, 4))
        self.assertEqual(r["worst_sentences"], [])
        self.assertEqual(r["pos"]["confusions"], [])

    def test_missed_break(self):
        # s1 and s2 in one sentence element: predicted breaks {It} only.
        r = self.score(document(f"<S>{S1} {S2}</S>"))
        # all: 1 of 2 gold found, 1 predicted and right: P 100, R 50, F1 2*1/(2+1).
        self.assertPRF(r["sentence_breaks"]["all"], 1, 2, 1, 100.0, 50.0, 66.67)
        # inside paragraphs: gold {He}, predicted none: P undefined, R 0, F1 0.
        self.assertPRF(r["sentence_breaks"]["inside_paragraphs"], 0, 1, 0, None, 0.0, 0.0)
        self.assertPRF(r["tokens"], 12, 12, 12, 100.0, 100.0, 100.0)
        self.assertEqual([(w["sent_id"], w["details"]) for w in r["worst_sentences"]],
                         [("s2", ["missed break before 'He'"])])

    def test_spurious_break_after_an_abbreviation(self):
        # Mr. taken as a sentence-final abbreviation: a break before Smith and
        # its period typed "*" instead of "A".
        s1 = S1.replace('N="A">Mr.', 'N="A" T="*">Mr.').replace("</W> <W C=\"NNP\">Smith", "</W></S> <S><W C=\"NNP\">Smith")
        r = self.score(document(f"<S>{s1}</S> <S>{S2}</S>"))
        # all: predicted {Smith, He, It}, gold {He, It}: P 2/3, R 2/2, F1 4/5.
        self.assertPRF(r["sentence_breaks"]["all"], 2, 2, 3, 66.67, 100.0, 80.0)
        # inside: predicted {Smith, He}, gold {He}: P 1/2, R 1/1, F1 2/3.
        self.assertPRF(r["sentence_breaks"]["inside_paragraphs"], 1, 1, 2, 50.0, 100.0, 66.67)
        # periods: 3 of 4; the abbreviation row has 0 of 1.
        self.assertEqual(pct(r["periods"]["all"]["accuracy"]), 75.0)
        self.assertEqual(r["periods"]["per_type"]["A"], {"total": 1, "correct": 0, "accuracy": 0.0})
        self.assertEqual(r["periods"]["confusions"], [{"gold": "A", "predicted": "*", "count": 1}])
        self.assertEqual(r["worst_sentences"][0]["details"],
                         ["period of 'Mr.': gold A, predicted *", "spurious break before 'Smith'"])

    def test_split_token_with_its_abbreviation_period(self):
        # sentag's usual output: Mr split from its period, the period typed "A".
        s1 = S1.replace('<W C="NNP" N="A">Mr.</W>', '<W C="NNP" N="A">Mr</W><W C="." T="A">.</W>')
        r = self.score(document(f"<S>{s1}</S> <S>{S2}</S>"))
        # 12 gold, 11 of them found (not Mr.); 13 predicted (Mr and . wrong):
        # P 11/13, R 11/12, F1 22/25.
        self.assertPRF(r["tokens"], 11, 12, 13, 84.62, 91.67, 88.0)
        # tags: 11 right of 12 gold tokens; all 11 matched tokens right.
        self.assertEqual((r["pos"]["all"]["correct"], r["pos"]["all"]["total"]), (11, 12))
        self.assertEqual(pct(r["pos"]["matched"]["accuracy"]), 100.0)
        # The period of Mr. is judged by the period token that ends at the same place.
        self.assertEqual(pct(r["periods"]["all"]["accuracy"]), 100.0)
        self.assertEqual(r["worst_sentences"][0]["details"], ["tokens: gold 'Mr.', predicted 'Mr' '.'"])

    def test_abbreviation_period_taken_for_a_full_stop(self):
        s1 = S1.replace('<W C="NNP" N="A">Mr.</W> ', '<W C="NNP">Mr</W><W C="." T=".">.</W></S> <S>')
        r = self.score(document(f"<S>{s1}</S> <S>{S2}</S>"))
        self.assertEqual(r["periods"]["per_type"]["A"]["correct"], 0)
        self.assertEqual(r["periods"]["per_type"]["."], {"total": 3, "correct": 3, "accuracy": 1.0})
        self.assertEqual(r["periods"]["confusions"], [{"gold": "A", "predicted": ".", "count": 1}])
        self.assertPRF(r["sentence_breaks"]["inside_paragraphs"], 1, 1, 2, 50.0, 100.0, 66.67)

    def test_merged_token(self):
        s2 = S2.replace('<W C="VBD">did</W><W C="RB">n\'t</W>', '<W C="VBD">didn\'t</W>')
        r = self.score(document(f"<S>{S1}</S> <S>{s2}</S>"))
        # 12 gold, 10 found (not did, n't); 11 predicted (didn't wrong): P 10/11, R 10/12, F1 20/23.
        self.assertPRF(r["tokens"], 10, 12, 11, 90.91, 83.33, 86.96)
        self.assertEqual(r["worst_sentences"][0]["details"], ["tokens: gold 'did' 'n't', predicted 'didn't'"])

    def test_tag_confusions_and_unknown_words(self):
        xml = PERFECT.replace('<W C="NNP">Smith', '<W C="NN">Smith').replace('"VBD">rained', '"VBN">rained')
        # Known to the lexicon (any case): Mr., came, he, did, n't, stay, ., it;
        # Smith and rained are the two unknown words, both mistagged.
        r = self.score(xml, load_lexicon([LEXICON]))
        self.assertEqual((r["pos"]["all"]["correct"], r["pos"]["all"]["total"]), (10, 12))
        self.assertEqual(r["pos"]["unknown"], {"total": 2, "correct": 0, "accuracy": 0.0})
        self.assertEqual(r["pos"]["confusions"], [
            {"gold": "NNP", "predicted": "NN", "count": 1, "share": 0.5},
            {"gold": "VBD", "predicted": "VBN", "count": 1, "share": 0.5}])
        # NNP: 2 gold, 1 predicted and right: P 1/1, R 1/2; NN: predicted once, never gold.
        nnp, nn = r["pos"]["per_tag"]["NNP"], r["pos"]["per_tag"]["NN"]
        self.assertEqual((pct(nnp["precision"]), pct(nnp["recall"])), (100.0, 50.0))
        self.assertEqual((nn["gold"], nn["predicted"], nn["precision"], nn["recall"]), (0, 1, 0.0, None))
        # VBD: gold came, did, rained; predicted came, did: P 2/2, R 2/3.
        vbd = r["pos"]["per_tag"]["VBD"]
        self.assertEqual((pct(vbd["precision"]), pct(vbd["recall"])), (100.0, 66.67))
        self.assertEqual([(w["sent_id"], w["errors"]) for w in r["worst_sentences"]], [("s1", 1), ("s3", 1)])
        self.assertIsNone(self.score(xml)["pos"]["unknown"])

    def test_std_form_output(self):
        # Merged abbreviation (N="A"), and a sentence-final one that leaves an
        # empty token typed ".": Mr. here ends a sentence by mistake.
        s1 = S1.replace('N="A">Mr.</W> <W C="NNP">Smith', 'N="A">Mr.</W><W T="."/></S> <S><W C="NNP">Smith')
        r = self.score(document(f"<S>{s1}</S> <S>{S2}</S>"))
        self.assertPRF(r["tokens"], 12, 12, 12, 100.0, 100.0, 100.0)
        self.assertEqual(r["periods"]["confusions"], [{"gold": "A", "predicted": "*", "count": 1}])
        r = self.score(PERFECT)
        self.assertEqual(r["periods"]["per_type"]["A"]["correct"], 1)

    def test_tokens_only(self):
        # segmark-like output: no tags, sentences or decisions; those parts are n/a.
        xml = document("<w>Mr</w><punct>.</punct> <w>Smith</w> <w>came</w><punct>.</punct> <w>He</w> "
                       "<w>did</w><w>n't</w> <w>stay</w><punct>.</punct>",
                       "<w>It</w> <w>rained</w><punct>.</punct>")
        r = self.score(xml)
        self.assertPRF(r["tokens"], 11, 12, 13, 84.62, 91.67, 88.0)
        self.assertIsNone(r["pos"])
        self.assertIsNone(r["sentence_breaks"])
        self.assertIsNone(r["periods"])

    def test_texts_must_agree(self):
        xml = PERFECT.replace("rained", "rain")
        with self.assertRaises(CorpusError) as e:
            self.score(xml)
        self.assertIn("differ at visible character 32", str(e.exception))


if __name__ == "__main__":
    unittest.main()
