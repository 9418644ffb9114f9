"""The sentence splitter's lexicon, mined from treebank sentences plus a
curated English part: one line per entry, the tokens joined by blanks, a
tab, the category (qxtrie compile --splitter reads it).

Mined: abbreviations (treebank tokens that end in their period), sure
sentence starters (words whose sentence-initial capital says nothing: they
are written in lower case elsewhere and are not names), proper-name sentence
starters (names seen at sentence starts), connectors inside capitalised
sequences (lower-case words between two proper nouns) and quoted-speech
words (verbs of saying next to quotes)."""

from collections import Counter

from .tagger_corpus import splits_period

CURATED_ABBREVIATIONS = """
Mr Mrs Ms Dr Prof Sr Jr St Mt Ft Gen Gov Sen Rep Rev Col Lt Sgt Capt Cmdr Adm Maj Hon Pres
Inc Corp Co Ltd Bros Assn Dept Univ Inst Intl Natl
Jan Feb Mar Apr Jun Jul Aug Sep Sept Oct Nov Dec Mon Tue Tues Wed Thu Thur Thurs Fri Sat Sun
No Nos Vol Vols p pp ch fig figs ed eds approx est etc vs cf al viz ca
e.g i.e a.m p.m U.S U.K U.N E.U D.C L.A N.Y Ph.D B.A M.A B.S M.D
Ave Blvd Rd Hwy Apt Ste
""".split()
SENTENCE_ENDERS = ["!", "?", "...", "!!", "??", "?!", "!?", "!!!", "???"]
SENT_END_PUNCT = ["''", '"', ")", "]", "}", "'", "\u2019", "\u201d"]
# A dash or a tilde after a full stop begins the next line of web text
# ("-- Posted by", "~ signature"), a dollar sign a sentence that begins with
# a sum ("$50 is ..."): as sentence-start punctuation they start a sentence
# there, where a bare mark would not.  A single hyphen is left out: before a
# capitalised word it also starts a sentence in the middle of one.
SENT_START_PUNCT = ["``", '"', "(", "[", "{", "\u2018", "\u201c", "--", "~", "$"]
CAPSEQ_INTERNALS = ["&", "-", "'s", "."]
CURATED_SPEECH = """said says say saying told tells asked asks wrote writes added adds
explained replied replies answered noted stated announced declared insisted
according""".split()
NAME_TAGS = ("NNP", "NNPS")


def _is_cap(w):
    return w[:1].isupper() and (len(w) == 1 or not w.isupper() or len(w) <= 3)


def mine(sentences, min_starter=3, min_name=2, min_connector=3):
    """sentences: lists of (form, tag) in treebank tokens. Returns the lines."""
    abbreviations = set(CURATED_ABBREVIATIONS)
    initial = Counter()        # capitalised sentence-initial word -> count
    initial_names = Counter()  # ... tagged as a name
    lower = Counter()          # lower-case occurrences anywhere
    inner_cap = Counter()      # capitalised occurrences not at a sentence start
    connectors = Counter()
    speech = Counter()
    for sent in sentences:
        first = next((i for i, (f, _t) in enumerate(sent) if f[:1].isalnum()), None)
        for i, (form, tag) in enumerate(sent):
            if splits_period(form) and any(c.isalpha() for c in form):
                abbreviations.add(form[:-1])
            if form.islower():
                lower[form] += 1
            elif form[:1].isupper():
                if i == first:
                    initial[form] += 1
                    if tag in NAME_TAGS:
                        initial_names[form] += 1
                elif i > 0 and sent[i - 1][0] not in ("``", '"', "(", ":"):
                    inner_cap[form] += 1
            if (0 < i < len(sent) - 1 and form.islower() and sent[i - 1][1] in NAME_TAGS
                    and sent[i + 1][1] in NAME_TAGS):
                connectors[form] += 1
            if tag.startswith("VB") and i > 0 and sent[i - 1][0] in ("''", '"', ","):
                if i > 1 and sent[i - 2][0] in ("''", '"'):
                    speech[form.lower()] += 1
    sure, names = [], []
    for w in sorted(initial):
        n = initial[w]
        k = initial_names[w]
        lw = w.lower()
        if n >= min_starter and k == 0 and lower[lw] >= 2 * max(1, inner_cap[w]) and not w.isupper():
            sure.append(w)
        elif k >= min_name and k >= 0.9 * n and lower[lw] <= k // 4:
            names.append(w)
    lines = ["# token sequence<TAB>category (see docs/sentag-train.md)"]
    lines += [f"{a}\tabbreviation" for a in sorted(abbreviations)]
    lines += [f"{p}\tsentence_enders" for p in SENTENCE_ENDERS]
    lines += [f"{p}\tsent_end_punct" for p in SENT_END_PUNCT]
    lines += [f"{p}\tsent_start_punct" for p in SENT_START_PUNCT]
    lines += [f"{w}\tsure-sentence-starters" for w in sure]
    lines += [f"{w}\tproper-name-sentence-starters" for w in names]
    conn = sorted(set(w for w, n in connectors.items() if n >= min_connector) | {"of", "and", "de", "van", "von", "der", "du", "la", "del", "di", "da"})
    lines += [f"{w}\tcapseqconnectors" for w in conn]
    lines += [f"{w}\tcapseqinternals" for w in CAPSEQ_INTERNALS]
    words = sorted(set(CURATED_SPEECH) | {w for w, n in speech.items() if n >= 2})
    lines += [f"{w}\tquoted-speech-words" for w in words]
    # Entries of one token only: a mined form holding a blank would read as several tokens.
    return [l for l in lines if l.startswith("#") or " " not in l.split("\t")[0]]
