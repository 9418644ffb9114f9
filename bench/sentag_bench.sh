#!/usr/bin/env bash
# sentag over one generated document of English paragraphs.
#
#   bench/sentag_bench.sh SENTAG QXTRIE SEGMARK [SIZE_MB] [CORPUS_DIR]
#
# Builds, from the en_ewt corpus: a UTF-8 document of SIZE_MB megabytes
# (default 20) made of <text> elements of 40 <p> paragraphs, each paragraph
# five corpus sentences; a lexicon of the corpus words (ambiguity class of
# their tags); maximum-entropy models (observation: one node per frequent
# word, weights from its tag counts; transition: one node per previous tag,
# weights from the tag bigram counts) over the corpus tag set, with the
# tags each word was seen with as its candidates; word-ending guessers; a splitter
# lexicon of common abbreviations; the English tokenizer rules compiled
# once.  Then measures, one run each:
#   sentag -q .*/text -qs .*/p -sent S          (splitting)
#   sentag -q .*/text -qs .*/p -tag -sent S     (splitting and tagging)
# and prints wall time, tokens per second and peak resident memory.
set -euo pipefail
sentag=${1:?usage: $0 SENTAG QXTRIE SEGMARK [SIZE_MB] [CORPUS_DIR]}
qxtrie=${2:?}
segmark=${3:?}
size_mb=${4:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${5:-$root/../shared/corpus/en_ewt}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$corpus" "$work" "$size_mb" <<'PY'
import collections, glob, math, sys
corpus, work, size = sys.argv[1], sys.argv[2], int(sys.argv[3]) * 1000 * 1000
sentences, word_tags, bigrams, unigrams = [], collections.defaultdict(collections.Counter), collections.Counter(), collections.Counter()
for name in sorted(glob.glob(corpus + "/*.conllu")):
    prev = "NULL"
    with open(name, encoding="utf-8") as f:
        for line in f:
            if line.startswith("# text = "):
                s = line[9:].strip()
                sentences.append(s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;"))
                prev = "NULL"
            elif line and line[0].isdigit():
                cols = line.rstrip("\n").split("\t")
                if "-" in cols[0] or "." in cols[0] or cols[4] == "_":
                    continue
                word, tag = cols[1], cols[4]
                word_tags[word.lower()][tag] += 1
                bigrams[(prev, tag)] += 1
                unigrams[tag] += 1
                prev = tag
if not sentences:
    sys.exit("no sentences found under " + corpus)
tags = sorted(unigrams)
for extra in ["A", "*", "+", "``", "''", "(", ")", "."]:
    if extra not in tags:
        tags.append(extra)
index = {t: i for i, t in enumerate(tags)}
total = sum(unigrams.values())

with open(work + "/doc.xml", "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<doc>\n')
    written, i, n = 0, 0, 0
    while written < size:
        f.write("<text>\n")
        for _ in range(40):
            para = " ".join(sentences[(i + k) % len(sentences)] for k in range(5))
            i += 5
            n += 1
            line = '<p n="%d">%s</p>\n' % (n, para)
            f.write(line)
            written += len(line.encode("utf-8"))
        f.write("</text>\n")
    f.write("</doc>\n")

classes = {}
with open(work + "/main.lex", "w", encoding="utf-8") as f:
    for word, counts in sorted(word_tags.items()):
        if " " in word or not word:
            continue
        key = " ".join(sorted(counts))
        f.write("%s %d\n" % (word, classes.setdefault(key, len(classes) + 1)))

# The tags each word was seen with (the tagger's candidates).
with open(work + "/tags.lex", "w", encoding="utf-8") as f:
    for word, counts in sorted(word_tags.items()):
        if " " in word or not word:
            continue
        for tag in sorted(counts):
            f.write("%s %s\n" % (word, tag))

def weights(counts, n):
    return " ".join("%.4g" % ((counts.get(t, 0) + 0.1) / (n + 0.1 * len(tags)) /
                              ((unigrams.get(t, 0) + 1) / total)) for t in tags)

with open(work + "/observ.me", "w", encoding="utf-8") as f:
    f.write('KEYS= "%s"\nZ= "%s"\n' % (" ".join(tags), " ".join(["1"] * len(tags))))
    node = 0
    for word, counts in sorted(word_tags.items(), key=lambda kv: -sum(kv[1].values()))[:8000]:
        n = sum(counts.values())
        if n < 2 or any(c in word for c in '"\\# '):
            continue
        f.write('Node %d x= %d F= "X=%s" L= "%s"\n' % (node, n, word, weights(counts, n)))
        node += 1

with open(work + "/transit.me", "w", encoding="utf-8") as f:
    f.write('KEYS= "%s"\nZ= "%s"\n' % (" ".join(tags), " ".join(["1"] * len(tags))))
    for node, prev in enumerate(["NULL"] + sorted(unigrams)):
        counts = {t: c for (p, t), c in bigrams.items() if p == prev}
        n = sum(counts.values())
        f.write('Node %d x= %d F= "1:TAG=%s" L= "%s"\n' % (node, n, prev, weights(counts, n)))

# Word endings (written backwards) with the class of the most frequent
# word that has them.
endings = collections.defaultdict(collections.Counter)
for word, counts in word_tags.items():
    key = " ".join(sorted(counts))
    for n in (2, 3):
        if len(word) > n + 2 and word.isalpha():
            if key in classes:
                endings[word[-n:][::-1]][classes[key]] += sum(counts.values())
with open(work + "/ending.rules", "w", encoding="utf-8") as f:
    for ending, counts in sorted(endings.items()):
        f.write("%d: %s\n" % (counts.most_common(1)[0][0], ending))

with open(work + "/split.txt", "w") as f:
    for abbr in ["Mr", "Mrs", "Ms", "Dr", "Prof", "Inc", "Co", "Corp", "Ltd", "etc", "vs", "Jr", "Sr",
                 "St", "Jan", "Feb", "Aug", "Sept", "Oct", "Nov", "Dec", "No"]:
        f.write(abbr + "\tabbreviation\n")
    f.write("e . g\tabbreviation\ni . e\tabbreviation\n")

with open(work + "/res.xml", "w") as f:
    f.write("""<?xml version="1.0"?>
<QXTOOLS>
  <QXTOK redirect="tokenizer.fsa"/>
  <LEXSYST>
    <LEXICON id="MAIN">main.lex</LEXICON>
    <LEXICON id="TAG">tags.lex</LEXICON>
    <GUESS type="ENDING" id="ending">ending.rules</GUESS>
  </LEXSYST>
  <QXSPLIT><STRATEGY id="Known">ending</STRATEGY><LEXICON>split.trie</LEXICON></QXSPLIT>
  <QXPOS terminal-tags=". *" capital-tags="NNP NNPS">
    <STRATEGY id="AmbCap" def="1">ending</STRATEGY>
    <STRATEGY id="Cap" def="1">ending</STRATEGY>
    <STRATEGY id="Dash" def="1">ending</STRATEGY>
    <STRATEGY id="Default" def="1">ending</STRATEGY>
    <MODEL type="ME" id="transit-tri">transit.me</MODEL>
    <MODEL type="ME" id="observ">observ.me</MODEL>
  </QXPOS>
</QXTOOLS>
""")
print("tags: %d, lexicon words: %d, classes: %d" % (len(tags), len(word_tags), len(classes)))
PY

cd "$work"
"$qxtrie" compile --splitter split.txt split.trie >/dev/null
"$segmark" -q NOTHING -compile tokenizer.fsa "$root/resources/en/tokenizer.xml" >/dev/null 2>&1 <<<'<x/>'
bytes=$(stat -c %s doc.xml)
cat doc.xml >/dev/null

# measure ARGS...: "seconds kilobytes tokens" of one sentag run.
measure() {
  /usr/bin/time -f '%e %M' -o time.txt "$sentag" "$@" res.xml doc.xml >out.xml 2>err.txt || {
    echo "failed: sentag $*" >&2
    tail -5 err.txt >&2
    exit 1
  }
  echo "$(cat time.txt) $(grep -o '<W[ >]' out.xml | wc -l)"
}

printf 'document: %s bytes (%.1f MB)\n' "$bytes" "$(echo "$bytes / 1000000" | bc -l)"
row() { printf '%-40s %8.2f s %10.0f tokens/s %8.1f MB\n' "$1" "$2" "$(echo "$4 / $2" | bc -l)" "$(echo "$3 / 1024" | bc -l)"; }
read -r t m n < <(measure -q '.*/text' -qs '.*/p' -sent S)
row "sentag -sent S" "$t" "$m" "$n"
read -r t m n < <(measure -q '.*/text' -qs '.*/p' -tag -sent S)
row "sentag -tag -sent S" "$t" "$m" "$n"
echo "tokens: $n (target: tagging >= 150000 tokens/s in one thread)"
