"""The XML side: raw paragraphs for segmark and sentag to work on, gold
tokens with tags for training, and reading annotated output back.

Layout written: <corpus><doc id=..><p id=..>...</p></doc></corpus>. A gold
paragraph holds one <S id=..> element per sentence and one <W> element per
token, with the tag in C, the period type in T on period-bearing tokens and
N="A" on abbreviation tokens: the names sentag uses by default.

Reading takes the <p> elements (anywhere in the document); inside them the
token elements are the elements without element children (or those of one
name), the sentences are the outermost sentence elements. Offsets count the
characters of the paragraphs' text without white space."""

import re
import xml.etree.ElementTree as ET
from dataclasses import dataclass
from xml.sax.saxutils import escape, quoteattr

from .model import Corpus, CorpusError, Paragraph, Sentence, Token, visible
from .periods import gold_period_types

_BAD_XML_CHARS = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff]")


@dataclass
class XmlNames:
    root: str = "corpus"
    doc: str = "doc"
    par: str = "p"
    token: str | None = None     # reading: leaf elements when not given; writing: "W"
    sent: str = "S"
    pos: str = "C"
    ttype: str = "T"
    abbr: str = "N"


def _text(s, where):
    m = _BAD_XML_CHARS.search(s)
    if m:
        raise CorpusError(f"{where}: character U+{ord(m.group()):04X} cannot be written in XML")
    return escape(s)


def _attr(name, value):
    if value is None:
        return ""
    m = _BAD_XML_CHARS.search(value)
    if m:
        raise CorpusError(f"attribute {name}: character U+{ord(m.group()):04X} cannot be written in XML")
    return f" {name}={quoteattr(value)}"


class _DocWriter:
    def __init__(self, out, names):
        self.out = out
        self.names = names
        self.open_doc = False

    def begin(self):
        self.out.write(f'<?xml version="1.0" encoding="UTF-8"?>\n<{self.names.root}>\n')

    def paragraph(self, par, body):
        n = self.names
        if par.doc_start or not self.open_doc:
            if self.open_doc:
                self.out.write(f"</{n.doc}>\n")
            self.out.write(f"<{n.doc}{_attr('id', par.doc_id)}>\n")
            self.open_doc = True
        self.out.write(f"<{n.par}{_attr('id', par.id)}>{body}</{n.par}>\n")

    def end(self):
        if self.open_doc:
            self.out.write(f"</{self.names.doc}>\n")
        self.out.write(f"</{self.names.root}>\n")


def paragraph_text(par):
    """A paragraph's raw text: its sentence texts, joined by a blank unless the
    last token of a sentence is marked SpaceAfter=No."""
    parts = []
    for i, s in enumerate(par.sentences):
        parts.append(s.text)
        if i + 1 < len(par.sentences) and s.tokens[-1].space_after:
            parts.append(" ")
    return "".join(parts)


def write_raw_xml(corpus, out, names=None):
    w = _DocWriter(out, names or XmlNames())
    w.begin()
    for par in corpus.paragraphs:
        w.paragraph(par, _text(paragraph_text(par), f"paragraph {par.id or '?'}"))
    w.end()


def write_gold_xml(corpus, out, names=None):
    n = names or XmlNames()
    tok_el = n.token or "W"
    w = _DocWriter(out, n)
    w.begin()
    for par in corpus.paragraphs:
        body = []
        for si, sent in enumerate(par.sentences):
            where = f"sentence {sent.id or '?'}"
            periods = dict(gold_period_types(sent))
            body.append(f"<{n.sent}{_attr('id', sent.id)}>")
            for ti, tok in enumerate(sent.tokens):
                attrs = _attr(n.pos, tok.tag)
                ptype = periods.get(ti)
                if ptype is not None:
                    attrs += _attr(n.ttype, ptype)
                    if ptype in ("A", "*"):
                        attrs += _attr(n.abbr, "A")
                if tok.mwt_size > 1:
                    attrs += _attr("mw", str(tok.mwt_size))
                if tok.words:
                    attrs += _attr("words", " ".join(tok.words))
                body.append(f"<{tok_el}{attrs}>{_text(tok.form, where)}</{tok_el}>")
                if tok.space_after and ti + 1 < len(sent.tokens):
                    body.append(" ")
            body.append(f"</{n.sent}>")
            if si + 1 < len(par.sentences) and sent.tokens[-1].space_after:
                body.append(" ")
        w.paragraph(par, "".join(body))
    w.end()


def _local(tag):
    return tag.rsplit("}", 1)[-1] if isinstance(tag, str) else None


class _ParagraphReader:
    """Walks one paragraph element: tokens with offsets, sentence segments."""

    def __init__(self, corpus, names, pos, keep_untokenized):
        self.corpus = corpus
        self.keep_untokenized = keep_untokenized
        self.n = names
        self.pos = pos
        self.raw = []          # the paragraph's text, for sentence texts
        self.raw_len = 0
        self.segments = []     # (sentence id, [(token, raw start, raw end)])
        self.current = None
        self.last = None       # last token, to set its spacing
        self.ws_since_last = False
        self.chars = []

    def is_token(self, el):
        name = _local(el.tag)
        if self.n.token:
            return name == self.n.token
        return len(el) == 0 and name not in (self.n.sent, self.n.par)

    def chunk(self, text):
        """Text outside token elements: counted, or (when untokenized text is
        kept) cut at white space into tokens without tags."""
        if not text:
            return
        v = visible(text)
        if v:
            self.corpus.untokenized += 1
            if self.keep_untokenized:
                for m in re.finditer(r"\S+|\s+", text):
                    if m.group()[0].isspace():
                        self.ws_since_last = True
                        self._raw(m.group())
                    else:
                        self._append(Token(m.group()), m.group())
                return
            self.pos += len(v)
            self.chars.append(v)
            if self.last is not None:
                self.last.space_after = False
        if v != text:
            self.ws_since_last = True
        self._raw(text)

    def _raw(self, text):
        self.raw.append(text)
        self.raw_len += len(text)

    def close_segment(self):
        if self.current and self.current[1]:
            self.segments.append(self.current)
        self.current = None

    def token(self, el):
        text = "".join(el.itertext())
        if not visible(text):
            # An empty token element: a merged sentence-final abbreviation period.
            if self.last is not None:
                self.last.next_empty_type = el.get(self.n.ttype)
            return
        tok = Token(" ".join(text.split()), el.get(self.n.pos))
        for key, name in (("T", self.n.ttype), ("N", self.n.abbr)):
            if el.get(name) is not None:
                tok.attrs[key] = el.get(name)
                self.corpus.has_periods = True
        if tok.tag is not None:
            self.corpus.has_tags = True
        mw = el.get("mw")
        if mw and mw.isdigit():
            tok.mwt_size = int(mw)
        if el.get("words"):
            tok.words = el.get("words").split()
        self._append(tok, text)

    def _append(self, tok, text):
        if self.last is not None and not self.ws_since_last:
            self.last.space_after = False
        v = visible(text)
        tok.start = self.pos
        self.pos += len(v)
        tok.end = self.pos
        self.chars.append(v)
        if self.current is None:
            self.current = (None, [])
        self.current[1].append((tok, self.raw_len, self.raw_len + len(text)))
        self._raw(text)
        self.last = tok
        self.ws_since_last = False

    def walk(self, el, in_sentence):
        self.chunk(el.text)
        for child in el:
            if not isinstance(child.tag, str):        # comments, processing instructions
                self.chunk(child.tail)
                continue
            name = _local(child.tag)
            if name == self.n.sent and not in_sentence:
                self.corpus.has_sentences = True
                self.close_segment()
                self.current = (child.get("id"), [])
                self.walk(child, True)
                self.close_segment()
            elif self.is_token(child):
                self.token(child)
            else:
                self.walk(child, in_sentence)
            self.chunk(child.tail)

    def paragraph(self, el, doc_id, doc_start):
        self.walk(el, False)
        self.close_segment()
        raw = "".join(self.raw)
        par = Paragraph(id=el.get("id"), doc_id=doc_id, doc_start=doc_start)
        for sid, items in self.segments:
            text = " ".join(raw[items[0][1]:items[-1][2]].split())
            par.sentences.append(Sentence(sid, text, [t for t, _, _ in items]))
        return par


def read_xml(path, names=None, keep_untokenized=False):
    """Read an annotated (or gold) XML document into a Corpus. Text outside
    token elements is only counted, or with keep_untokenized made into tokens."""
    n = names or XmlNames()
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as e:
        raise CorpusError(f"{path}: not well-formed XML: {e}") from None
    except (LookupError, ValueError) as e:          # unknown or broken declared encoding
        raise CorpusError(f"{path}: cannot be read as XML: {e}") from None
    except OSError as e:
        raise CorpusError(f"{path}: {e.strerror}") from None
    corpus = Corpus(name=path)
    chars = []
    state = {"doc_id": None, "doc_start": True, "pos": 0, "found": 0}

    def visit(el):
        name = _local(el.tag)
        if name == n.par:
            state["found"] += 1
            r = _ParagraphReader(corpus, n, state["pos"], keep_untokenized)
            par = r.paragraph(el, state["doc_id"], state["doc_start"])
            state["pos"] = r.pos
            chars.extend(r.chars)
            if par.sentences:
                corpus.paragraphs.append(par)
                state["doc_start"] = False
            return
        if name == n.doc:
            state["doc_id"] = el.get("id")
            state["doc_start"] = True
        for child in el:
            if isinstance(child.tag, str):
                visit(child)

    try:
        visit(root)
    except RecursionError:
        raise CorpusError(f"{path}: elements nested too deeply") from None
    if not state["found"]:
        raise CorpusError(f"{path}: no <{n.par}> paragraph elements")
    corpus.chars = "".join(chars)
    return corpus
