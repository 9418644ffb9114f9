#!/usr/bin/env bash
# segmark against xmllint on two generated documents of English paragraphs.
#
#   bench/segmark_vs_xmllint.sh SEGMARK [SIZE_MB] [CORPUS_DIR] [RULES] [RUNS]
#
# Builds two UTF-8 documents of SIZE_MB megabytes (default 100) whose <P>
# paragraphs are sentences of the en_ewt corpus: one of plain paragraphs,
# one where every paragraph also holds a short inline element
# (<P n="1">text ... <HI>note</HI> end.</P>, the shape of paragraphs with
# emphasis, links and notes).  Then measures, side by side:
#   1. segmark with a query that selects nothing (pure streaming: parse and
#      copy) against `xmllint FILE > /dev/null` (parse and serialise), on the
#      plain document;
#   2. on each document, segmark tokenizing every paragraph with the default
#      number of worker threads and with none (SEGMARK_THREADS=0), against
#      `xmllint --stream --noout FILE` (parse only).
# Every command runs RUNS times (default 3); the table gives the fastest and
# the slowest wall time and the largest peak resident memory.  The rules are
# compiled once beforehand so that rule building is not measured, and each
# document is read once so that every run finds it in the page cache.
set -euo pipefail
segmark=${1:?usage: $0 SEGMARK [SIZE_MB] [CORPUS_DIR] [RULES] [RUNS]}
size_mb=${2:-100}
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${3:-$root/../shared/corpus/en_ewt}
rules=${4:-$root/resources/en/tokenizer.xml}
runs=${5:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$corpus" "$work" "$size_mb" <<'PY'
import glob, sys
corpus, work, size = sys.argv[1], sys.argv[2], int(sys.argv[3]) * 1000 * 1000
sentences = []
for name in sorted(glob.glob(corpus + "/*.conllu")):
    with open(name, encoding="utf-8") as f:
        for line in f:
            if line.startswith("# text = "):
                s = line[9:].strip()
                s = s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
                sentences.append(s)
if not sentences:
    sys.exit("no sentences found under " + corpus)

def plain(n, para):
    return '<P n="%d">%s</P>\n' % (n, para)

def inline(n, para):
    # A few words of the paragraph go into an inline element in its middle.
    words = para.split(" ")
    mid = len(words) // 2
    return '<P n="%d">%s <HI>%s</HI> %s</P>\n' % (
        n, " ".join(words[:mid]), " ".join(words[mid:mid + 2]), " ".join(words[mid + 2:]))

for name, shape in (("plain.xml", plain), ("inline.xml", inline)):
    with open(work + "/" + name, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<DOC>\n')
        written, i, n = 0, 0, 0
        while written < size:
            para = " ".join(sentences[(i + k) % len(sentences)] for k in range(5))
            i += 5
            n += 1
            line = shape(n, para)
            f.write(line)
            written += len(line.encode("utf-8"))
        f.write("</DOC>\n")
PY

compiled=$work/rules.fsa
"$segmark" -q NOTHING -compile "$compiled" "$rules" >/dev/null 2>&1 <<<'<x/>'

# measure COMMAND...: "fastest slowest kilobytes" over the runs (output discarded).
measure() {
  local report=$work/time.txt lo="" hi="" mem=0 t m
  for ((r = 0; r < runs; r++)); do
    /usr/bin/time -f '%e %M' -o "$report" "$@" >/dev/null 2>"$work/err.txt" || {
      echo "failed: $*" >&2
      cat "$work/err.txt" >&2
      exit 1
    }
    read -r t m <"$report"
    if [[ -z $lo ]] || (($(echo "$t < $lo" | bc))); then lo=$t; fi
    if [[ -z $hi ]] || (($(echo "$t > $hi" | bc))); then hi=$t; fi
    ((m > mem)) && mem=$m
  done
  echo "$lo $hi $mem"
}

row() {
  printf '%-46s %5.2f to %5.2f s %7.1f MB' "$1" "$2" "$3" "$(echo "$4 / 1024" | bc -l)"
  if [[ $# -gt 4 ]]; then
    printf '   %4.2f to %4.2f x\n' "$(echo "$2 / $5" | bc -l)" "$(echo "$3 / $6" | bc -l)"
  else
    printf '\n'
  fi
}

peak=0
for doc in plain inline; do
  file=$work/$doc.xml
  cat "$file" >/dev/null
  bytes=$(stat -c %s "$file")
  printf '\n%s document: %s bytes (%.1f MB), %d runs each\n' "$doc" "$bytes" \
    "$(echo "$bytes / 1000000" | bc -l)" "$runs"
  if [[ $doc == plain ]]; then
    read -r s_lo s_hi s_m < <(measure "$segmark" -q NOTHING "$compiled" "$file")
    read -r d_lo d_hi d_m < <(measure xmllint "$file")
    row "segmark, query selecting nothing" "$s_lo" "$s_hi" "$s_m" "$d_lo" "$d_hi"
    row "xmllint FILE > /dev/null" "$d_lo" "$d_hi" "$d_m"
    ((s_m > peak)) && peak=$s_m
  fi
  read -r x_lo x_hi x_m < <(measure xmllint --stream --noout "$file")
  read -r w_lo w_hi w_m < <(measure "$segmark" -q '.*/P' "$compiled" "$file")
  read -r o_lo o_hi o_m < <(measure env SEGMARK_THREADS=0 "$segmark" -q '.*/P' "$compiled" "$file")
  row "xmllint --stream --noout FILE" "$x_lo" "$x_hi" "$x_m"
  row "segmark, tokenizing every <P>, workers" "$w_lo" "$w_hi" "$w_m" "$x_lo" "$x_hi"
  row "segmark, tokenizing, SEGMARK_THREADS=0" "$o_lo" "$o_hi" "$o_m" "$x_lo" "$x_hi"
  ((w_m > peak)) && peak=$w_m
  ((o_m > peak)) && peak=$o_m
done
printf '\nratios: fastest to fastest and slowest to slowest; targets: streaming <= 1 of xmllint\n'
printf 'serialise; tokenizing <= 1.0 of xmllint --stream with workers, <= 2.0 without\n'
printf 'segmark peak memory: %.1f MB (target < 50)\n' "$(echo "$peak / 1024" | bc -l)"
