"""CoNLL-U reading, the XML forms and the way back."""

import io
import os
import unittest

from corpus_support import GOLD, TempDirCase, run_tool

from qxcorpus.conllu import looks_like_conllu, read_conllu, write_conllu
from qxcorpus.model import CorpusError, Sentence, Token
from qxcorpus.periods import gold_period_types
from qxcorpus.xmlio import read_xml, write_gold_xml, write_raw_xml


class ReadConllu(TempDirCase):
    def test_paragraphs_sentences_words(self):
        c = read_conllu(GOLD)
        self.assertEqual([(p.id, p.doc_id, p.doc_start, [s.id for s in p.sentences]) for p in c.paragraphs],
                         [("p1", "d1", True, ["s1", "s2"]), ("p2", "d1", False, ["s3"])])
        s2 = c.paragraphs[0].sentences[1]
        # The multiword token didn't gives its words; the empty node 2.1 is skipped.
        self.assertEqual([(t.form, t.tag, t.space_after) for t in s2.tokens],
                         [("He", "PRP", True), ("did", "VBD", False), ("n't", "RB", True),
                          ("stay", "VB", False), (".", ".", True)])
        self.assertEqual(s2.tokens[1].mwt_size, 2)
        self.assertEqual([t.form for t in c.paragraphs[1].sentences[0].tokens], ["It", "rained", "."])
        # Offsets count visible characters only.
        self.assertEqual([(t.start, t.end) for t in c.paragraphs[0].sentences[0].tokens],
                         [(0, 3), (3, 8), (8, 12), (12, 13)])
        self.assertEqual(c.chars, "Mr.Smithcame.Hedidn'tstay.Itrained.")

    def test_words_that_do_not_join_stay_one_token(self):
        path = self.write("du.conllu", "# text = du pain\n"
                          "1-2\tdu\t_\t_\t_\t_\t_\t_\t_\t_\n"
                          "1\tde\tde\tADP\tP\t_\t3\tcase\t_\t_\n"
                          "2\tle\tle\tDET\tDET\t_\t3\tdet\t_\t_\n"
                          "3\tpain\tpain\tNOUN\tNC\t_\t0\troot\t_\t_\n\n")
        c = read_conllu(path)
        toks = list(c.tokens())
        self.assertEqual([(t.form, t.tag, t.words) for t in toks],
                         [("du", "P+DET", ["de", "le"]), ("pain", "NC", None)])
        self.assertEqual(read_conllu(path, "upos").paragraphs[0].sentences[0].tokens[0].tag, "ADP+DET")
        out = io.StringIO()
        write_conllu(c, out)
        lines = [l.split("\t")[:2] + [l.split("\t")[4]] for l in out.getvalue().splitlines() if "\t" in l]
        self.assertEqual(lines, [["1-2", "du", "_"], ["1", "de", "P"], ["2", "le", "DET"], ["3", "pain", "NC"]])

    def test_byte_order_mark_and_crlf(self):
        with open(GOLD, encoding="utf-8") as f:
            text = f.read()
        path = os.path.join(self.tmp, "bom.conllu")
        with open(path, "w", encoding="utf-8-sig", newline="\r\n") as f:
            f.write(text)
        self.assertTrue(looks_like_conllu(path))
        c = read_conllu(path)
        self.assertEqual((c.chars, c.paragraphs[0].doc_id), (read_conllu(GOLD).chars, "d1"))
        xml = os.path.join(self.tmp, "bom.xml")
        with open(xml, "w", encoding="utf-8-sig") as f:
            f.write("<p>x</p>")
        self.assertFalse(looks_like_conllu(xml))

    def test_errors_name_the_line(self):
        cases = [
            ("1\tA\tA\tX\tX\t_\t0\troot\t_\n", ":1: expected 10 tab-separated columns"),
            ("# text = A\nx\tA\tA\tX\tX\t_\t0\troot\t_\t_\n", ":2: bad word id 'x'"),
            ("1-2\tAB\t_\t_\t_\t_\t_\t_\t_\t_\n1\tA\t_\t_\tX\t_\t_\t_\t_\t_\n\n", ":3: sentence ends inside a multiword token"),
            ("# text = A B\n1\tA\tA\tX\tX\t_\t0\troot\t_\t_\n\n", "'# text' does not match"),
        ]
        for text, message in cases:
            with self.subTest(message=message):
                with self.assertRaises(CorpusError) as e:
                    read_conllu(self.write("bad.conllu", text))
                self.assertIn(message, str(e.exception))
        with self.assertRaises(CorpusError):
            read_conllu(os.path.join(self.tmp, "missing.conllu"))
        path = os.path.join(self.tmp, "latin1.conllu")
        with open(path, "wb") as f:
            f.write(b"1\tcaf\xe9\t_\t_\tX\t_\t0\troot\t_\t_\n\n")
        with self.assertRaises(CorpusError) as e:
            read_conllu(path)
        self.assertIn("not UTF-8", str(e.exception))


class GoldPeriodTypes(unittest.TestCase):
    def test_table(self):
        cases = [
            (["Mr.", "Smith", "came", "."], [(0, "A"), (3, ".")]),
            (["He", "left", "the", "U.S."], [(3, "*")]),
            (["He", "said", "\"", "stop", ".", "\""], [(4, ".")]),
            (["Acme", "Inc.", "."], [(1, "A"), (2, ".")]),
            (["see", "www", ".", "example"], [(2, "P")]),
            (["Wait", "..."], []),
        ]
        for forms, expected in cases:
            with self.subTest(forms=forms):
                self.assertEqual(gold_period_types(Sentence(tokens=[Token(f) for f in forms])), expected)


class XmlForms(TempDirCase):
    def test_raw_paragraphs_keep_the_text(self):
        out = io.StringIO()
        write_raw_xml(read_conllu(GOLD), out)
        self.assertEqual(out.getvalue(),
                         '<?xml version="1.0" encoding="UTF-8"?>\n<corpus>\n<doc id="d1">\n'
                         "<p id=\"p1\">Mr. Smith came. He didn't stay.</p>\n"
                         '<p id="p2">It rained.</p>\n</doc>\n</corpus>\n')

    def test_gold_xml_and_back(self):
        out = io.StringIO()
        write_gold_xml(read_conllu(GOLD), out)
        xml = out.getvalue()
        self.assertIn('<S id="s1"><W C="NNP" T="A" N="A">Mr.</W> <W C="NNP">Smith</W> '
                      '<W C="VBD">came</W><W C="." T=".">.</W></S> <S id="s2">', xml)
        self.assertIn('<W C="VBD" mw="2">did</W><W C="RB">n\'t</W>', xml)
        back = read_xml(self.write("gold.xml", xml))
        self.assertTrue(back.has_sentences and back.has_tags and back.has_periods)
        self.assertEqual(back.chars, read_conllu(GOLD).chars)
        rt = io.StringIO()
        write_conllu(back, rt)
        words = [l for l in rt.getvalue().splitlines() if l and not l.startswith("#")]
        self.assertIn("2-3\tdidn't\t_\t_\t_\t_\t_\t_\t_\t_", words)
        self.assertIn("3\tcame\t_\t_\tVBD\t_\t_\t_\t_\tSpaceAfter=No", words)
        self.assertIn("# text = He didn't stay.", rt.getvalue())
        result = run_tool("qx-conllu", "compare", GOLD, self.write("rt.conllu", rt.getvalue()))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("3 sentences, 12 tokens: identical", result.stdout)

    def test_text_that_xml_cannot_hold_is_refused(self):
        path = self.write("ctl.conllu", "# text = a\x01b\n1\ta\x01b\t_\t_\tX\t_\t0\troot\t_\t_\n\n")
        with self.assertRaises(CorpusError) as e:
            write_raw_xml(read_conllu(path), io.StringIO())
        self.assertIn("U+0001", str(e.exception))

    def test_reading_annotated_xml(self):
        # Nested sentences count once (the outer one), a title is looked into,
        # an empty token after a merged abbreviation is remembered, untokenized
        # text is counted, comments are skipped.
        path = self.write("pred.xml",
                          "<r><doc id='a'><p><S>He said <S><W>\"</W><W>Hi</W><W T='.'>.</W><W>\"</W></S></S>"
                          " <S><TITLE><W T='W' N='A'>Dr.</W><W T='.'/></TITLE></S><!-- c --> x</p></doc></r>")
        c = read_xml(path)
        self.assertEqual(c.chars, "Hesaid\"Hi.\"Dr.x")
        sents = c.paragraphs[0].sentences
        self.assertEqual([[t.form for t in s.tokens] for s in sents], [['"', "Hi", ".", '"'], ["Dr."]])
        self.assertEqual(sents[0].text, '"Hi."')
        self.assertEqual(sents[1].tokens[0].next_empty_type, ".")
        self.assertEqual(c.untokenized, 2)
        self.assertEqual(c.paragraphs[0].doc_id, "a")
        # Converting keeps such text as tokens without tags, so the CoNLL-U
        # written holds the whole text and reads back.
        kept = read_xml(path, keep_untokenized=True)
        self.assertEqual(kept.chars, c.chars)
        self.assertEqual([[(t.form, t.tag, t.space_after) for t in s.tokens] for s in kept.paragraphs[0].sentences],
                         [[("He", None, True), ("said", None, True), ('"', None, False), ("Hi", None, False),
                           (".", None, False), ('"', None, True)],
                          [("Dr.", None, True)], [("x", None, True)]])
        out = io.StringIO()
        write_conllu(kept, out)
        self.assertEqual(read_conllu(self.write("kept.conllu", out.getvalue())).chars, c.chars)
        with self.assertRaises(CorpusError) as e:
            read_xml(self.write("bad.xml", "<p><W>a</p>"))
        self.assertIn("not well-formed", str(e.exception))
        with self.assertRaises(CorpusError) as e:
            read_xml(self.write("nop.xml", "<text>a</text>"))
        self.assertIn("no <p> paragraph elements", str(e.exception))


if __name__ == "__main__":
    unittest.main()
