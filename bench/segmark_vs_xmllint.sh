#!/usr/bin/env bash
# segmark against xmllint on one generated document of English paragraphs.
#
#   bench/segmark_vs_xmllint.sh SEGMARK [SIZE_MB] [CORPUS_DIR] [RULES]
#
# Builds a UTF-8 document of SIZE_MB megabytes (default 100) whose <p>
# paragraphs are sentences of the en_ewt corpus, then measures, in one run:
#   1. segmark with a query that selects nothing (pure streaming: parse and
#      copy) against `xmllint FILE > /dev/null` (parse and serialise);
#   2. segmark tokenizing every paragraph against
#      `xmllint --stream --noout FILE` (parse only), with the default number
#      of worker threads and with none (SEGMARK_THREADS=0).
# Prints wall time, peak resident memory and the ratios.  The rules are
# compiled once beforehand so that rule building is not measured, and the
# document is read once so that every run finds it in the page cache.
set -euo pipefail
segmark=${1:?usage: $0 SEGMARK [SIZE_MB] [CORPUS_DIR] [RULES]}
size_mb=${2:-100}
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${3:-$root/../shared/corpus/en_ewt}
rules=${4:-$root/resources/en/tokenizer.xml}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

doc=$work/doc.xml
python3 - "$corpus" "$doc" "$size_mb" <<'PY'
import glob, sys
corpus, out, size = sys.argv[1], sys.argv[2], int(sys.argv[3]) * 1000 * 1000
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
with open(out, "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<doc>\n')
    written, i, n = 0, 0, 0
    while written < size:
        para = " ".join(sentences[(i + k) % len(sentences)] for k in range(5))
        i += 5
        n += 1
        line = '<p n="%d">%s</p>\n' % (n, para)
        f.write(line)
        written += len(line.encode("utf-8"))
    f.write("</doc>\n")
PY
bytes=$(stat -c %s "$doc")

compiled=$work/rules.fsa
"$segmark" -q NOTHING -compile "$compiled" "$rules" >/dev/null 2>&1 <<<'<x/>'

# measure NAME COMMAND...: "seconds kilobytes" of one run (output discarded).
measure() {
  local report=$work/time.txt
  /usr/bin/time -f '%e %M' -o "$report" "$@" >/dev/null 2>"$work/err.txt" || {
    echo "failed: $*" >&2
    cat "$work/err.txt" >&2
    exit 1
  }
  cat "$report"
}

cat "$doc" >/dev/null

printf 'document: %s bytes (%.1f MB)\n' "$bytes" "$(echo "$bytes / 1000000" | bc -l)"
read -r s_stream m_stream < <(measure "$segmark" -q NOTHING "$compiled" "$doc")
read -r x_dump m_xdump < <(measure xmllint "$doc")
read -r s_tok m_tok < <(measure "$segmark" -q '.*/p' "$compiled" "$doc")
read -r x_parse m_xparse < <(measure xmllint --stream --noout "$doc")
read -r s_one m_one < <(measure env SEGMARK_THREADS=0 "$segmark" -q '.*/p' "$compiled" "$doc")

row() { printf '%-44s %8.2f s %9.1f MB\n' "$1" "$2" "$(echo "$3 / 1024" | bc -l)"; }
row "segmark, query selecting nothing" "$s_stream" "$m_stream"
row "xmllint FILE > /dev/null" "$x_dump" "$m_xdump"
row "segmark, tokenizing every <p>" "$s_tok" "$m_tok"
row "xmllint --stream --noout FILE" "$x_parse" "$m_xparse"
row "segmark, tokenizing, no worker threads" "$s_one" "$m_one"
printf 'ratio streaming / xmllint serialise:   %.2f (target <= 1)\n' "$(echo "$s_stream / $x_dump" | bc -l)"
printf 'ratio tokenizing / xmllint parse-only: %.2f (target <= 2)\n' "$(echo "$s_tok / $x_parse" | bc -l)"
printf 'ratio tokenizing without workers / xmllint parse-only: %.2f\n' "$(echo "$s_one / $x_parse" | bc -l)"
peak=$(( m_stream > m_tok ? m_stream : m_tok ))
printf 'segmark peak memory: %.1f MB (target < 50)\n' "$(echo "$peak / 1024" | bc -l)"
