"""Gold period types: what every period of a gold sentence is.

"." a full stop (a lone period token that only punctuation follows in its
sentence), "P" a lone period inside a sentence, "A" a period that ends an
abbreviation token (M., etc., U.S.) inside a sentence, "*" such a period when
the abbreviation also ends the sentence. These are the token-type letters
sentag writes on period tokens."""

TYPES = (".", "A", "*", "P")


def _has_alnum(text):
    return any(c.isalnum() for c in text)


def is_abbreviation(form):
    return len(form) > 1 and form.endswith(".") and _has_alnum(form)


def gold_period_types(sentence):
    """(token index, type) for every period-bearing token of a sentence."""
    toks = sentence.tokens
    out = []
    # Index of the last token that has a letter or a digit, and whether a lone
    # period follows it.
    last_word = max((i for i, t in enumerate(toks) if _has_alnum(t.form)), default=-1)
    period_after_last_word = any(t.form == "." for t in toks[last_word + 1:])
    for i, tok in enumerate(toks):
        if tok.form == ".":
            out.append((i, "." if i > last_word else "P"))
        elif is_abbreviation(tok.form):
            ends = i == last_word and not period_after_last_word
            out.append((i, "*" if ends else "A"))
    return out
