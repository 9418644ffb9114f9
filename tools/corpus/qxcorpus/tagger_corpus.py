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
