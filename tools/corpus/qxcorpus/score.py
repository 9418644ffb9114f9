"""Scores of a prediction against gold: tokens, tags, sentence breaks,
period types, the most frequent tag confusions and the worst sentences.

Tokens are compared by their spans of visible characters (white space
ignored), so a prediction made from raw text lines up with the gold tokens
however the white space was kept. A predicted token is right when a gold
token has exactly its span."""

import bisect
from collections import Counter

from .model import CorpusError
from .periods import TYPES, gold_period_types

NO_TAG = "(none)"
NO_DECISION = "(none)"


def prf(correct, gold, predicted):
    p = correct / predicted if predicted else None
    r = correct / gold if gold else None
    f = 2 * correct / (gold + predicted) if gold + predicted else None
    return {"gold": gold, "predicted": predicted, "correct": correct,
            "precision": p, "recall": r, "f1": f}


def ratio(correct, total):
    return {"total": total, "correct": correct, "accuracy": correct / total if total else None}


def check_same_text(gold, pred):
    if gold.chars == pred.chars:
        return
    a, b = gold.chars, pred.chars
    i = next((k for k in range(min(len(a), len(b))) if a[k] != b[k]), min(len(a), len(b)))
    where = next((s for s in gold.sentences() if s.end > i), None)
    raise CorpusError(
        f"the texts of {gold.name} and {pred.name} differ at visible character {i}"
        + (f" (gold sentence {where.id})" if where is not None and where.id else "")
        + f": gold '{a[max(0, i - 20):i + 20]}', prediction '{b[max(0, i - 20):i + 20]}'")


def breaks(corpus):
    """Offsets where a sentence begins, other than the first."""
    starts = [s.start for s in corpus.sentences()]
    return set(starts[1:])


_CLOSING = set("\"')]}\u2019\u201d")


def after_final_punctuation(chars, offset):
    """Whether the visible text before an offset ends in ".", "!" or "?",
    perhaps followed by closing quotes and brackets."""
    i = offset - 1
    while i >= 0 and chars[i] in _CLOSING:
        i -= 1
    return i >= 0 and chars[i] in ".!?"


def paragraph_starts(corpus):
    return {p.sentences[0].start for p in corpus.paragraphs}


def predicted_period_type(tok):
    """What a prediction says of the period that ends a token."""
    ttype = tok.attrs.get("T")
    if tok.form == ".":
        return ttype if ttype in TYPES else NO_DECISION
    if tok.next_empty_type in (".", "*") or ttype == "*":
        return "*"
    if tok.attrs.get("N") in ("A", "A+") or ttype == "A":
        return "A"
    return NO_DECISION


class Scorer:
    def __init__(self, gold, pred, lexicon=None, worst=10, confusions=10):
        if not any(True for _ in gold.sentences()):
            raise CorpusError(f"{gold.name}: no sentences")
        check_same_text(gold, pred)
        self.gold = gold
        self.pred = pred
        self.lexicon = lexicon
        self.worst = worst
        self.n_confusions = confusions
        self.gold_tokens = list(gold.tokens())
        self.pred_tokens = list(pred.tokens())
        by_span = {(t.start, t.end): t for t in self.gold_tokens}
        self.match = {}            # id(gold token) -> predicted token
        for p in self.pred_tokens:
            g = by_span.get((p.start, p.end))
            if g is not None:
                self.match[id(g)] = p
        self.sentences = list(gold.sentences())
        self.sentence_starts = [s.start for s in self.sentences]
        self.details = [[] for _ in self.sentences]

    def sentence_of(self, offset):
        return max(0, bisect.bisect_right(self.sentence_starts, offset) - 1)

    def note(self, offset, text):
        self.details[self.sentence_of(offset)].append((offset, text))

    # -- tokens ------------------------------------------------------------
    def tokens(self):
        matched = len(self.match)
        self._token_error_groups()
        return prf(matched, len(self.gold_tokens), len(self.pred_tokens))

    def _token_error_groups(self):
        matched_pred = {id(p) for p in self.match.values()}
        wrong = [("g", t) for t in self.gold_tokens if id(t) not in self.match]
        wrong += [("p", t) for t in self.pred_tokens if id(t) not in matched_pred]
        wrong.sort(key=lambda x: (x[1].start, x[0]))
        group, end = [], -1
        for side, tok in wrong + [(None, None)]:
            if tok is None or (group and tok.start >= end):
                if group:
                    g = " ".join(f"'{t.form}'" for s, t in group if s == "g") or "-"
                    p = " ".join(f"'{t.form}'" for s, t in group if s == "p") or "-"
                    self.note(group[0][1].start, f"tokens: gold {g}, predicted {p}")
                group, end = [], -1
                if tok is None:
                    break
            group.append((side, tok))
            end = max(end, tok.end)

    # -- tags --------------------------------------------------------------
    def pos(self):
        if not self.pred.has_tags:
            return None
        correct = correct_matched = 0
        unknown_total = unknown_correct = 0
        gold_count, pred_count, right = Counter(), Counter(), Counter()
        pairs = Counter()
        for p in self.pred_tokens:
            pred_count[p.tag or NO_TAG] += 1
        for g in self.gold_tokens:
            gold_tag = g.tag or NO_TAG
            gold_count[gold_tag] += 1
            p = self.match.get(id(g))
            ok = p is not None and p.tag == g.tag and g.tag is not None
            if p is not None:
                pairs[(gold_tag, p.tag or NO_TAG)] += 1
                if not ok:
                    self.note(g.start, f"tag: '{g.form}' gold {gold_tag}, predicted {p.tag or NO_TAG}")
            if ok:
                correct += 1
                right[gold_tag] += 1
            if self.lexicon is not None and g.form.lower() not in self.lexicon:
                unknown_total += 1
                unknown_correct += ok
        per_tag = {}
        for tag in sorted(set(gold_count) | set(pred_count), key=lambda t: (-gold_count[t], t)):
            s = prf(right[tag], gold_count[tag], pred_count[tag])
            per_tag[tag] = s
        errors = sum(c for (g, p), c in pairs.items() if g != p)
        confusions = [{"gold": g, "predicted": p, "count": c,
                       "share": c / errors if errors else None}
                      for (g, p), c in sorted(pairs.items(), key=lambda x: (-x[1], x[0]))
                      if g != p][:self.n_confusions]
        return {
            "all": ratio(correct, len(self.gold_tokens)),
            "matched": ratio(correct, len(self.match)),
            "unknown": ratio(unknown_correct, unknown_total) if self.lexicon is not None else None,
            "per_tag": per_tag,
            "confusions": confusions,
            "matrix": [{"gold": g, "predicted": p, "count": c} for (g, p), c in sorted(pairs.items())],
        }

    # -- sentence breaks ---------------------------------------------------
    def sentence_breaks(self):
        if not self.pred.has_sentences:
            return None
        gold_b, pred_b = breaks(self.gold), breaks(self.pred)
        pars = paragraph_starts(self.gold)
        pred_at = {t.start: t for t in self.pred_tokens}
        gold_at = {t.start: t for t in self.gold_tokens}
        for b in sorted(gold_b - pred_b):
            self.note(b, f"missed break before '{gold_at[b].form}'")
        for b in sorted(pred_b - gold_b):
            self.note(b, f"spurious break before '{pred_at[b].form}'")
        inside_g, inside_p = gold_b - pars, pred_b - pars
        chars = self.gold.chars
        final_g = {b for b in inside_g if after_final_punctuation(chars, b)}
        final_p = {b for b in inside_p if after_final_punctuation(chars, b)}
        return {"all": prf(len(gold_b & pred_b), len(gold_b), len(pred_b)),
                "inside_paragraphs": prf(len(inside_g & inside_p), len(inside_g), len(inside_p)),
                "after_final_punctuation": prf(len(final_g & final_p), len(final_g), len(final_p))}

    # -- periods -----------------------------------------------------------
    def periods(self):
        if not self.pred.has_periods:
            return None
        by_end = {t.end: t for t in self.pred_tokens}
        total = correct = 0
        per_type = {t: [0, 0] for t in TYPES}
        pairs = Counter()
        for s in self.sentences:
            for i, gtype in gold_period_types(s):
                g = s.tokens[i]
                p = by_end.get(g.end)
                ptype = predicted_period_type(p) if p is not None and p.form.endswith(".") else NO_DECISION
                total += 1
                per_type[gtype][0] += 1
                pairs[(gtype, ptype)] += 1
                if ptype == gtype:
                    correct += 1
                    per_type[gtype][1] += 1
                else:
                    self.note(g.start, f"period of '{g.form}': gold {gtype}, predicted {ptype}")
        return {"all": ratio(correct, total),
                "per_type": {t: ratio(c, n) for t, (n, c) in per_type.items()},
                "confusions": [{"gold": g, "predicted": p, "count": c}
                               for (g, p), c in sorted(pairs.items(), key=lambda x: (-x[1], x[0]))
                               if g != p]}

    # -- all ---------------------------------------------------------------
    def run(self):
        result = {
            "gold": self.gold.name,
            "prediction": self.pred.name,
            "paragraphs": len(self.gold.paragraphs),
            "sentences": len(self.sentences),
            "tokens": self.tokens(),
            "pos": self.pos(),
            "sentence_breaks": self.sentence_breaks(),
            "periods": self.periods(),
            "untokenized_text_runs": self.pred.untokenized,
        }
        ranked = sorted(range(len(self.sentences)), key=lambda i: (-len(self.details[i]), i))
        result["worst_sentences"] = [
            {"sent_id": self.sentences[i].id, "text": self.sentences[i].text,
             "errors": len(self.details[i]),
             "details": [text for _, text in sorted(self.details[i], key=lambda d: d[0])]}
            for i in ranked[:self.worst] if self.details[i]]
        return result


def evaluate(gold, pred, lexicon=None, worst=10, confusions=10):
    return Scorer(gold, pred, lexicon, worst, confusions).run()
