"""Training data in the tagger's conventions, the lexicon and guesser files,
and sentag-train end to end on a tiny hand-made treebank."""

import os
import re
import subprocess
import sys
import unittest

from corpus_support import DATA, TOOLS, TempDirCase, run_tool

from qxcorpus.model import Sentence, Token
from qxcorpus.tagger_corpus import tagger_tokens
from qxcorpus.train_events import parse_event
from qxcorpus.train_lexicon import learn
from qxcorpus.train_splitter import mine

TINY = os.path.join(DATA, "train", "tiny.conllu")
BIN = os.environ.get("QX_BIN_DIR")


def sentence(*pairs):
    return Sentence(tokens=[Token(form=f, tag=t) for f, t in pairs])


class TaggerConventions(unittest.TestCase):
    def test_periods_brackets_and_quotes(self):
        # (treebank tokens, tagger tokens as (form, tag, period type))
        cases = [
            ([("Mr.", "NNP"), ("Smith", "NNP"), ("came", "VBD"), (".", ".")],
             [("Mr", "NNP", None), (".", "A", "A"), ("Smith", "NNP", None), ("came", "VBD", None),
              (".", ".", ".")]),
            # an abbreviation that ends the sentence: its period is "*"
            ([("He", "PRP"), ("left", "VBD"), ("the", "DT"), ("U.S.", "NNP")],
             [("He", "PRP", None), ("left", "VBD", None), ("the", "DT", None), ("U.S", "NNP", None),
              (".", "*", "*")]),
            # ... unless a lone period follows it; closing punctuation after it keeps "*"
            ([("at", "IN"), ("5", "CD"), ("p.m.", "NN"), (".", ".")],
             [("at", "IN", None), ("5", "CD", None), ("p.m", "NN", None), (".", "A", "A"), (".", ".", ".")]),
            ([("see", "VB"), ("etc.", "FW"), (")", "-RRB-")],
             [("see", "VB", None), ("etc", "FW", None), (".", "*", "*"), (")", ")", None)]),
            # brackets, quotes, ellipses and periods inside a sentence
            ([("(", "-LRB-"), ("``", "``"), ("so", "RB"), ("...", ":"), ("''", "''"), (")", "-RRB-")],
             [("(", "(", None), ("``", "``", None), ("so", "RB", None), ("...", ":", None),
              ("''", "''", None), (")", ")", None)]),
            ([("3", "CD"), (".", "."), ("5", "CD"), ("so..", "RB")],
             [("3", "CD", None), (".", ".", "P"), ("5", "CD", None), ("so..", "RB", None)]),
        ]
        for treebank, want in cases:
            with self.subTest(treebank=treebank):
                got = [(t.form, t.tag, t.ttype) for t in tagger_tokens(sentence(*treebank))]
                self.assertEqual(got, want)

    def test_split_word_is_glued_to_its_period(self):
        toks = tagger_tokens(sentence(("Dr.", "NNP"), ("No", "NNP")))
        self.assertEqual([(t.form, t.space_after, t.abbr) for t in toks],
                         [("Dr", False, True), (".", True, False), ("No", True, False)])


class TaggerXml(TempDirCase):
    def test_qx_conllu_to_tagger(self):
        r = run_tool("qx-conllu", "to-tagger", TINY)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn('<p><W C="NNP" N="A">Mr</W><W C="A" T="A">.</W> <W C="NNP">Smith</W>', r.stdout)
        self.assertIn('<W C="(">(</W><W C="RB">again</W><W C=")">)</W>', r.stdout)
        self.assertIn('<W C="NNP" N="A">U.S</W><W C="*" T="*">.</W></p>', r.stdout)
        self.assertNotIn("<S", r.stdout)


class LexiconFiles(unittest.TestCase):
    def test_classes_rules_and_special_entries(self):
        tokens = [("walk", "VB"), ("walk", "NN"), ("Walk", "NNP"), ("walked", "VBD"), ("talk", "VB"),
                  ("talked", "VBD"), ("kick", "VB"), ("kicked", "VBD"), ("jump", "VB"), ("jumped", "VBD"), ("12", "CD"), ("3.5", "CD"),
                  ("r2d2", "NNP"), ("zorbed", "VBD")] * 2 + [("blorbing", "VBG"), ("flumming", "VBG")]
        files, table = learn(tokens, min_rule=3)
        main = dict(line.split(" ") for line in files["main.lex"])
        # the case variants of a word share one class: the union of their tags
        self.assertEqual(table.sets[int(main["walk"])], ("NN", "NNP", "VB"))
        self.assertNotIn("Walk", main)
        self.assertEqual(table.sets[int(main["$CD$"])], ("CD",))
        self.assertEqual(table.sets[int(main["$ALPH_NUM$"])], ("NNP",))
        self.assertIn("walk NNP", files["tags.lex"])
        # -ed after a base of class {VB}: talked, kicked, jumped (the rule written backwards)
        vb, vbd = table.numbers[("VB",)], table.numbers[("VBD",)]
        rules = files["suffix.rules"]
        self.assertIn(f"{vb}_{vbd}:", rules)
        self.assertIn("de", rules[rules.index(f"{vb}_{vbd}:") + 1].split())
        # endings of the words seen once (those of two words or more)
        endings = files["ending.rules"]
        self.assertIn("gni", " ".join(endings))
        # a lexicon without the words seen once keeps the class numbers of the table passed in
        files2, table2 = learn(tokens, min_count=2, table=table)
        self.assertIs(table2, table)
        self.assertNotIn("blorbing", dict(line.split(" ") for line in files2["main.lex"]))

    def test_candidate_tags_and_runs_of_marks(self):
        tokens = [("the", "DT")] * 40 + [("the", "NNP"), ("the", "JJ"), ("the", "JJ"), ("bank", "NN"), ("bank", "VB"),
                  ("***", "NFP"), ("*****", "NFP"), ("!!", ".")]
        files, table = learn(tokens, tag_min_share=0.03, run_length=7)
        # a tag seen once in 43 is no candidate of the word, but stays in its class
        self.assertNotIn("the NNP", files["tags.lex"])
        self.assertIn("the JJ", files["tags.lex"])
        main = dict(line.split(" ") for line in files["main.lex"])
        self.assertEqual(table.sets[int(main["the"])], ("DT", "JJ", "NNP"))
        # a tag seen once of a word seen twice stays a candidate
        self.assertIn("bank VB", files["tags.lex"])
        # runs missing from the corpus take the tags of the longest shorter run
        for run in ("****", "******", "*******", "!!!", "!!!!!!!"):
            self.assertIn(run, main)
        self.assertNotIn("********", main)
        self.assertNotIn("**", main)
        self.assertIn("!!!!!!! .", files["tags.lex"])
        self.assertEqual(main["******"], main["*****"])

    def test_rare_open_class_words_have_no_candidate_tags(self):
        tokens = ([("zorped", "VBN")] + [("blip", "NN"), ("blip", "VB")] + [("seemed", "VBD")] * 3
                  + [("ur", "PRP$")] + [("flu", "NN"), ("flu", "NN")])
        # (tag_min_count, words that keep candidate tags)
        cases = [(1, {"zorped", "blip", "seemed", "ur", "flu"}),
                 (2, {"blip", "seemed", "ur", "flu"}),
                 (3, {"seemed", "ur"}),
                 (4, {"ur"})]
        for tag_min_count, listed in cases:
            with self.subTest(tag_min_count=tag_min_count):
                files, table = learn(tokens, tag_min_count=tag_min_count)
                self.assertEqual({line.split(" ")[0] for line in files["tags.lex"]}, listed)
                # every word keeps its class
                main = dict(line.split(" ") for line in files["main.lex"])
                self.assertEqual(table.sets[int(main["blip"])], ("NN", "VB"))
                self.assertEqual(table.sets[int(main["zorped"])], ("VBN",))

    def test_event_lines(self):
        self.assertEqual(parse_event("<S A='NN'><f>NN</f> <f>X=a</f> <f>1:TAG=DT</f> </S>\n"),
                         ("NN", ["X=a", "1:TAG=DT"]))
        self.assertEqual(parse_event("<S A=\"''\"><f>''</f> <f>X=''</f> </S>"), ("''", ["X=''"]))
        self.assertIsNone(parse_event("not an event"))


class SplitterLexicon(unittest.TestCase):
    def test_mined_and_curated_entries(self):
        def s(text, tags):
            return list(zip(text.split(), tags.split()))
        sentences = 3 * [s("However , the approx. cost fell .", "RB , DT JJ NN VBD ."),
                         s("Smith said it fell .", "NNP VBD PRP VBD ."),
                         s("it fell , however , as Bank for America said .", "PRP VBD , RB , IN NNP IN NNP VBD .")]
        sentences += [s("Smith left .", "NNP VBD ."), s("\" No \" , remarked Jones .", "`` UH '' , VBD NNP .")] * 2
        entries = {}
        for line in mine(sentences)[1:]:
            key, category = line.split("\t")
            entries.setdefault(key, set()).add(category)
        # (entry, categories it must have, categories it must not have)
        cases = [
            ("approx", {"abbreviation"}, set()),              # a treebank token with its period
            ("Mr", {"abbreviation"}, set()),                  # curated
            ("fell", set(), {"abbreviation"}),
            ("However", {"sure-sentence-starters"}, {"proper-name-sentence-starters"}),
            ("Smith", {"proper-name-sentence-starters"}, {"sure-sentence-starters"}),
            ("for", {"capseqconnectors"}, set()),             # between names three times
            ("said", {"quoted-speech-words"}, set()),         # curated
            ("remarked", {"quoted-speech-words"}, set()),     # after a quote and a comma twice
            ('"', {"sent_start_punct", "sent_end_punct"}, set()),
            ("--", {"sent_start_punct"}, {"sent_end_punct"}),
            ("~", {"sent_start_punct"}, set()),
            ("$", {"sent_start_punct"}, set()),
            # a lone hyphen is no sentence start: it stands between words too
            ("-", {"capseqinternals"}, {"sent_start_punct"}),
            ("?", {"sentence_enders"}, set()),
        ]
        for key, having, lacking in cases:
            got = entries.get(key, set())
            self.assertTrue(having <= got, (key, got))
            self.assertFalse(lacking & got, (key, got))
        self.assertFalse(any(" " in key for key in entries))


@unittest.skipUnless(os.environ.get("QX_SEGMARK"), "segmark not built (QX_SEGMARK)")
class TreebankTokenizer(TempDirCase):
    def test_tokens_kept_whole_and_cut_as_the_treebank(self):
        rules = os.path.join(DATA, "..", "..", "resources", "en", "tokenizer-treebank.xml")
        doc = self.write("in.xml", "<doc><p>My e-mail to Warner@ENRON and x@mail.com via Newsfeed.Com about "
                                   "alt.animals.cats "
                                   "in the 80's, a non-Microsoft wheel-chair; co-workers.</p></doc>")
        r = subprocess.run([os.environ["QX_SEGMARK"], "-q", ".*/p", rules, doc], capture_output=True, text=True,
                           timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        tokens = [m.group(2) for m in re.finditer(r"<(\w+)>([^<]*)</\1>", r.stdout)]
        for whole in ("e-mail", "Warner@ENRON", "x@mail.com", "Newsfeed.Com", "alt.animals.cats", "80's",
                      "non-Microsoft", "co-workers"):
            self.assertIn(whole, tokens)
        for cut in ("wheel", "-", "chair", "."):
            self.assertIn(cut, tokens)
        self.assertNotIn("wheel-chair", tokens)


@unittest.skipUnless(BIN, "QX_BIN_DIR (the build tree) is not set")
class TrainEndToEnd(TempDirCase):
    def test_tiny_treebank_trains_and_tags(self):
        out = os.path.join(self.tmp, "res")
        rules = os.path.join(DATA, "..", "..", "resources", "en", "tokenizer.xml")
        r = subprocess.run([sys.executable, os.path.join(TOOLS, "sentag-train"), "--bin", BIN, "--quiet",
                            "--tokenizer", rules, "--observ-iterations", "20", "--transit-iterations", "20",
                            "--threads", "2", TINY, out], capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        for name in ("main.trie", "tags.trie", "splitter.trie", "observ.mec", "transit.mec",
                     "transit-bi.dm", "transit-uni.dm", "observ-acap.dm", "sentag.xml", "sentag.xml.in"):
            self.assertTrue(os.path.getsize(os.path.join(out, name)) > 0, name)
        sentag = os.path.join(BIN, "src", "tagger", "app", "sentag")
        doc = self.write("in.xml", "<doc><p>Mr. Smith saw the big dog. The cat sat on the mat.</p></doc>")
        r = subprocess.run([sentag, "-q", ".*/doc", "-qs", ".*/p", "-tag", "-sent", "S",
                            os.path.join(out, "sentag.xml"), doc], capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("<W C='DT'>the</W>", r.stdout.replace('"', "'"))
        self.assertEqual(r.stdout.count("<S>"), 2, r.stdout)
        # the same treebank gives the same files
        again = os.path.join(self.tmp, "again")
        r = subprocess.run([sys.executable, os.path.join(TOOLS, "sentag-train"), "--bin", BIN, "--quiet",
                            "--tokenizer", rules, "--observ-iterations", "20", "--transit-iterations", "20",
                            "--threads", "3", TINY, again], capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        for name in ("main.trie", "splitter.trie", "observ.mec", "transit.mec", "observ-acap.dm"):
            with open(os.path.join(out, name), "rb") as a, open(os.path.join(again, name), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)


if __name__ == "__main__":
    unittest.main()
