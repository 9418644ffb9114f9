"""The tagger's lexicon and unknown-word guessers, learned from tagged tokens.

An ambiguity class is a set of tags, numbered in one table that the lexicon
and every guesser share (class numbers are only feature values to the
models, so a guessed class is worth most when known words have it too).

Files written (plain text, compiled with qxtrie):
  main.lex     word -> class number (MAIN); "$CD$" and "$ALPH_NUM$" entries
  tags.lex     word -> one line per tag (TAG)
  classes.txt  class number, then its tags (for people; nothing loads it)
  suffix.rules, prefix.rules  base_result[~text]: key ...   (affix rules)
  ending.rules class: key ...   (endings of rare words, written backwards)
  dash.rules   class: key ...   (class pairs of hyphenated words)

Lexicon look-ups ignore letter case, so the case variants of a word share
one entry: the union of their tags. Everything is written in a fixed order,
so that the same corpus gives the same files."""

import re
from collections import Counter, defaultdict

NUMBER = re.compile(r"^[0-9][0-9.,:/\-]*$")
ALPHANUM = re.compile(r"^(?=.*[0-9])(?=.*[A-Za-z])[A-Za-z0-9.\-/]+$")
SUFFIX_TEXTS = ("", "e", "y")
OPEN_TAGS = frozenset("CD FW JJ JJR JJS LS NN NNP NNPS NNS RB RBR RBS SYM UH VB VBD VBG VBN VBP VBZ".split())
PREFIXES = ("un", "re", "in", "im", "dis", "non", "pre", "mis", "over", "out", "under",
            "co", "anti", "inter", "sub", "super", "self-", "post", "multi", "semi")


class ClassTable:
    """Tag sets and their numbers (0 is the empty set, unused)."""

    def __init__(self):
        self.numbers = {(): 0}
        self.sets = [()]

    def number(self, tags):
        key = tuple(sorted(set(tags)))
        n = self.numbers.get(key)
        if n is None:
            n = len(self.sets)
            self.numbers[key] = n
            self.sets.append(key)
        return n


def _fold(word):
    return word.upper()


def main_tags(tokens, min_share=0.0):
    """folded word -> Counter of tags, and the first spelling seen."""
    tags = defaultdict(Counter)
    spelling = {}
    for form, tag in tokens:
        if " " in form or "\t" in form or not form:
            continue
        k = _fold(form)
        tags[k][tag] += 1
        spelling.setdefault(k, form)
    return tags, spelling


def _word_class(counter, table):
    return table.number(counter.keys())


def _distribution_class(counter, table, cover=0.9, most=4):
    """The tags that together cover `cover` of the counts (at most `most`)."""
    total = sum(counter.values())
    picked, run = [], 0
    for tag, n in sorted(counter.items(), key=lambda kv: (-kv[1], kv[0])):
        picked.append(tag)
        run += n
        if run >= cover * total or len(picked) >= most:
            break
    return table.number(picked)


def learn(tokens, rare_max=1, min_rule=3, max_suffix=5, min_count=1, table=None, tag_min_share=0.0,
          ending_length=4, run_length=0, ending_cover=0.9, ending_most=4, tag_min_count=1):
    """tokens: (form, tag) pairs. Returns a dict of file name -> list of lines
    and the class table. Only words seen at least min_count times enter the
    lexicon: trained with min_count 2, the models see the rare words as the
    unknown words they stand for. A table passed in keeps its numbers.
    The candidate tags of a word (tags.lex) leave out the tags seen once that
    make up less than tag_min_share of its occurrences (annotation slips of
    frequent words); its class keeps them. Endings are at most ending_length
    characters long. Runs of one mark (***, ====) up to run_length marks
    long that the corpus lacks take the tags of the longest shorter run of
    the same mark that it has. Words seen fewer than tag_min_count times
    whose tags are all open-class have no candidate tags: the tagger then
    offers them every open-class tag, as it does to the unknown words that
    the models learned them as (their class stays)."""
    table = table or ClassTable()
    tags, spelling = main_tags(tokens)
    counts = {w: sum(tags[w].values()) for w in tags}
    words = sorted(w for w in tags if counts[w] >= min_count)
    word_class = {w: _word_class(tags[w], table) for w in words}

    files = {}
    main = [f"{spelling[w]} {word_class[w]}" for w in words]
    tag_lines = []
    for w in words:
        total = counts[w]
        if total < tag_min_count and all(t in OPEN_TAGS for t in tags[w]):
            continue
        for t in sorted(tags[w]):
            if tags[w][t] == 1 and tags[w][t] < tag_min_share * total:
                continue
            tag_lines.append(f"{spelling[w]} {t}")

    for run, run_tags in _mark_runs(tags, words, run_length):
        main.append(f"{run} {table.number(run_tags)}")
        tag_lines += [f"{run} {t}" for t in sorted(run_tags)]

    # Numbers and letter-digit mixtures.
    numbers, alnums = Counter(), Counter()
    for form, tag in tokens:
        if NUMBER.match(form):
            numbers[tag] += 1
        elif ALPHANUM.match(form):
            alnums[tag] += 1
    if numbers:
        main.append(f"$CD$ {_distribution_class(numbers, table, 0.95)}")
    if alnums:
        main.append(f"$ALPH_NUM$ {_distribution_class(alnums, table, 0.9)}")
    files["main.lex"] = main
    files["tags.lex"] = tag_lines

    lower = {w.lower(): word_class[w] for w in words}

    # Suffix rules: word = base minus text plus suffix; the base's class and
    # the word's class, counted over the lexicon's words.
    suffix_rules = Counter()
    prefix_rules = Counter()
    for w in words:
        lw = w.lower()
        if not lw.isalpha() or len(lw) < 4 or ":" in lw:
            continue
        cls = word_class[w]
        for n in range(1, min(max_suffix, len(lw) - 2) + 1):
            stem, suf = lw[:-n], lw[-n:]
            for text in SUFFIX_TEXTS:
                base = stem + text
                if base != lw and base in lower:
                    suffix_rules[(suf, text, lower[base], cls)] += 1
        for p in PREFIXES:
            if lw.startswith(p) and len(lw) - len(p) >= 3:
                base = lw[len(p):]
                if base in lower:
                    prefix_rules[(p, "", lower[base], cls)] += 1
    files["suffix.rules"] = _affix_file(suffix_rules, min_rule, backwards=True)
    files["prefix.rules"] = _affix_file(prefix_rules, min_rule, backwards=False)

    # Endings of rare words.
    endings = defaultdict(Counter)
    for form, tag in tokens:
        k = _fold(form)
        if counts.get(k, 0) > rare_max or not any(c.isalpha() for c in form):
            continue
        lf = form.lower()
        if ":" in lf:
            continue
        for n in range(1, min(ending_length, len(lf)) + 1):
            endings[lf[-n:]][tag] += 1
    ending_values = defaultdict(list)
    for e in sorted(endings):
        c = endings[e]
        if sum(c.values()) >= (2 if len(e) > 1 else 1):
            ending_values[_distribution_class(c, table, ending_cover, ending_most)].append(e[::-1])
    files["ending.rules"] = _value_file(ending_values)

    # Hyphenated words: classes of their first and last parts (-1 unknown).
    dash = defaultdict(Counter)
    for form, tag in tokens:
        if "-" not in form.strip("-"):
            continue
        first, last = form.split("-")[0], form.split("-")[-1]
        c1 = lower.get(first.lower(), -1)
        c2 = lower.get(last.lower(), -1)
        for key in ((c1, c2), (0, c2), (0, 0)):
            dash[key][tag] += 1
    dash_values = defaultdict(list)
    for (c1, c2) in sorted(dash):
        c = dash[(c1, c2)]
        if (c1, c2) == (0, 0) or sum(c.values()) >= 2:
            dash_values[_distribution_class(c, table)].append(f"{c1}-{c2}"[::-1])
    files["dash.rules"] = _value_file(dash_values)

    files["classes.txt"] = [f"{n} {' '.join(s)}" for n, s in enumerate(table.sets)]
    return files, table


def _mark_runs(tags, words, run_length):
    """(run, tags) for the runs of one mark missing from the lexicon."""
    known = defaultdict(dict)   # mark -> run length -> tags
    for w in words:
        if len(w) >= 2 and len(set(w)) == 1 and not w[0].isalnum() and not w[0].isspace():
            known[w[0]][len(w)] = sorted(tags[w])
    runs = []
    for mark in sorted(known):
        lengths = known[mark]
        for n in range(min(lengths) + 1, run_length + 1):
            # a plain lexicon line holds at most 255 bytes
            if n not in lengths and len((mark * n).encode("utf-8")) <= 240:
                runs.append((mark * n, lengths[max(k for k in lengths if k < n)]))
    return runs


def _affix_file(rules, min_rule, backwards):
    """Keeps, per affix, replacement text and base class, the most frequent
    result class (ties: the smaller number)."""
    best = {}
    for (affix, text, base, result), n in rules.items():
        if n < min_rule:
            continue
        key = (affix, text, base)
        if key not in best or (n, -result) > (best[key][1], -best[key][0]):
            best[key] = (result, n)
    values = defaultdict(list)
    for (affix, text, base), (result, _n) in sorted(best.items()):
        value = f"{base}_{result}" + (f"~{text}" if text else "")
        values[value].append(affix[::-1] if backwards else affix)
    return _value_file(values)


def _value_file(values):
    lines = []
    for value in sorted(values, key=str):
        lines.append(f"{value}:")
        keys = values[value]
        for i in range(0, len(keys), 12):
            lines.append(" ".join(keys[i:i + 12]))
    return lines


def default_classes(table):
    """Class numbers for the strategies' defaults."""
    return {
        "cap": table.number(["NNP"]),
        "ambcap": table.number(["NN", "NNP"]),
        "default": table.number(["JJ", "NN", "NNP", "NNS"]),
    }
