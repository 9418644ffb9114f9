"""The corpus model both file formats are read into: documents of paragraphs
of sentences of tokens, each token placed by character offsets that ignore
white space, so that a tokenization of raw text lines up with the gold one."""

from dataclasses import dataclass, field


class CorpusError(Exception):
    """A file that cannot be read as a corpus; the message says where and why."""


def visible(text):
    """The characters of a text that count for offsets (white space removed)."""
    return "".join(text.split())


@dataclass
class Token:
    form: str
    tag: str | None = None
    space_after: bool = True
    # Period decisions: "T" the token type (".", "A", "*", "P"), "N" the
    # abbreviation mark, as read from XML or derived from CoNLL-U sentences.
    attrs: dict = field(default_factory=dict)
    # First word of a multiword token whose word forms join to its surface form:
    # the number of words in the group.
    mwt_size: int = 0
    # A multiword token whose words do not join to its surface form is kept as
    # one token; these are its word forms (its tag joins the word tags with "+").
    words: list | None = None
    # Token type of an empty token element right after this one (a sentence-final
    # abbreviation period whose text was merged into this token).
    next_empty_type: str | None = None
    start: int = 0
    end: int = 0


@dataclass
class Sentence:
    id: str | None = None
    text: str | None = None
    tokens: list = field(default_factory=list)

    @property
    def start(self):
        return self.tokens[0].start

    @property
    def end(self):
        return self.tokens[-1].end


@dataclass
class Paragraph:
    id: str | None = None
    doc_id: str | None = None
    doc_start: bool = False
    sentences: list = field(default_factory=list)

    def tokens(self):
        for s in self.sentences:
            yield from s.tokens


@dataclass
class Corpus:
    name: str = ""
    paragraphs: list = field(default_factory=list)
    # The visible characters of all paragraphs in order; both sides of a
    # comparison must agree on them.
    chars: str = ""
    has_sentences: bool = False
    has_tags: bool = False
    has_periods: bool = False
    untokenized: int = 0

    def sentences(self):
        for p in self.paragraphs:
            yield from p.sentences

    def tokens(self):
        for p in self.paragraphs:
            yield from p.tokens()


def place_tokens(corpus):
    """Give every token its offsets from its form alone (a corpus whose only
    text is its tokens), and fill in the visible characters."""
    pos = 0
    parts = []
    for tok in corpus.tokens():
        v = visible(tok.form)
        tok.start = pos
        pos += len(v)
        tok.end = pos
        parts.append(v)
    corpus.chars = "".join(parts)


def sentence_text(sentence):
    """A sentence's text built from its token forms and their space-after flags."""
    out = []
    for i, tok in enumerate(sentence.tokens):
        out.append(tok.form)
        if tok.space_after and i + 1 < len(sentence.tokens):
            out.append(" ")
    return "".join(out)
