"""Treebank sentences in the tagger's conventions, for training.

The tagger sees tokens as sentag's tokenizer cuts them and tags some of them
with tags of its own:

- an abbreviation token (Mr., e.g., U.S.) is its word and a separate period;
  the word keeps the treebank tag, the period is tagged "A" inside a sentence
  and "*" when the abbreviation ends the sentence;
- brackets are tagged "(" and ")" (the treebank's -LRB- and -RRB-);
- quotes keep the treebank's `` and '' tags;
- every other token keeps its treebank (XPOS) tag.

A multiword token whose words do not join to its surface form is one token
here, tagged with its first word's tag."""

from dataclasses import dataclass

from .periods import is_abbreviation, _has_alnum
from .xmlio import _attr, _text

BRACKET_TAGS = {"-LRB-": "(", "-RRB-": ")"}


@dataclass
class TaggerToken:
    form: str
    tag: str
    space_after: bool = True
    ttype: str | None = None     # period type of a period: ".", "A", "*", "P"
    abbr: bool = False           # the word of an abbreviation


def _tag(tok):
    tag = tok.tag or ""
    if "+" in tag:
        tag = tag.split("+")[0]
    return BRACKET_TAGS.get(tag, tag)


def splits_period(form):
    """Whether a treebank token is an abbreviation whose final period the
    tokenizer cuts off (a word ending in one period; "..." and "so.." stay)."""
    return is_abbreviation(form) and not form.endswith("..")


def tagger_tokens(sentence):
    """The tokens of one treebank sentence in the tagger's conventions."""
    toks = sentence.tokens
    last_word = max((i for i, t in enumerate(toks) if _has_alnum(t.form)), default=-1)
    period_after_last_word = any(t.form == "." for t in toks[last_word + 1:])
    out = []
    for i, tok in enumerate(toks):
        tag = _tag(tok)
        if splits_period(tok.form):
            ends = i == last_word and not period_after_last_word
            out.append(TaggerToken(tok.form[:-1], tag, False, None, True))
            out.append(TaggerToken(".", "*" if ends else "A", tok.space_after, "*" if ends else "A"))
            continue
        ttype = None
        if tok.form == ".":
            ttype = "." if i > last_word else "P"
        out.append(TaggerToken(tok.form, tag, tok.space_after, ttype))
    return out


def write_tagger_xml(corpus, out):
    """Gold tokens in the tagger's conventions, for sentag -learn and for
    tagging from gold tokens: <corpus><doc><p><W C=..>..</W>...</p></doc>,
    the period type in T and N="A" on abbreviation words, no sentence
    elements (sentag's splitter decides them in learn mode too)."""
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n<corpus>\n')
    open_doc = False
    for par in corpus.paragraphs:
        if par.doc_start or not open_doc:
            if open_doc:
                out.write("</doc>\n")
            out.write(f"<doc{_attr('id', par.doc_id)}>\n")
            open_doc = True
        body = []
        for si, sent in enumerate(par.sentences):
            toks = tagger_tokens(sent)
            for ti, t in enumerate(toks):
                attrs = _attr("C", t.tag or None) + _attr("T", t.ttype) + (_attr("N", "A") if t.abbr else "")
                body.append(f"<W{attrs}>{_text(t.form, f'sentence {sent.id or chr(63)}')}</W>")
                if t.space_after and ti + 1 < len(toks):
                    body.append(" ")
            if si + 1 < len(par.sentences):
                body.append(" ")
        out.write(f"<p{_attr('id', par.id)}>{''.join(body)}</p>\n")
    if open_doc:
        out.write("</doc>\n")
    out.write("</corpus>\n")
