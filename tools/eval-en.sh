#!/usr/bin/env bash
# Scores sentag with the bundled English resources on the dev part of the
# English treebank: POS from gold tokens, and everything from raw text.
# Usage: tools/eval-en.sh [BUILD_DIR] [OUT_DIR]   (figures in OUT_DIR/*.txt)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
out=${2:-$root/out/eval-en}
shared=${QX_SHARED_DIR:-$root/../shared}
dev=$shared/corpus/en_ewt/en_ewt-ud-dev.conllu
sentag=$build/src/tagger/app/sentag
res=$build/resources/en/sentag.xml
mkdir -p "$out"
py=$root/tools/corpus
"$py/qx-conllu" to-tagger "$dev" -o "$out/dev.gold-tokens.xml"
"$py/qx-conllu" to-raw "$dev" -o "$out/dev.raw.xml"
lex=(--lexicon "$root/resources/en/main.lex")
start=$(date +%s.%N)
"$sentag" -q '.*/doc' -qs '.*/p' -qw '.*/W' -tag -std_form "$res" "$out/dev.gold-tokens.xml" > "$out/sentag-gold-tokens.xml" 2>/dev/null
mid=$(date +%s.%N)
"$sentag" -q '.*/doc' -qs '.*/p' -tag -sent S -std_form "$res" "$out/dev.raw.xml" > "$out/sentag-raw.xml" 2>/dev/null
end=$(date +%s.%N)
"$py/sentag-eval" --tagger-tags "${lex[@]}" "$dev" "$out/sentag-gold-tokens.xml" > "$out/gold-tokens.txt"
"$py/sentag-eval" --tagger-tags "${lex[@]}" "$dev" "$out/sentag-raw.xml" --html "$out/raw.html" > "$out/raw.txt"
echo "== gold tokens ($(python3 -c "print(round($mid-$start,2))") s)"; sed -n '5,7p' "$out/gold-tokens.txt"
echo "== raw text ($(python3 -c "print(round($end-$mid,2))") s)"; sed -n '5,20p' "$out/raw.txt"
