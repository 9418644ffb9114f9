#!/bin/sh
# Streams a generated document (200 MB unless given) through GetNextQueryItem
# with a query selecting the small <w> elements (each printed back) and with
# one selecting nothing, and runs xmllint on the same file, in one go.
# Usage: bench/xmlfiles_vs_xmllint.sh BUILD_DIR [MB] [FILE]
set -eu
build=${1:?usage: $0 BUILD_DIR [MB] [FILE]}
mb=${2:-200}
file=${3:-/tmp/qx_bench_xmlfiles_${mb}mb.xml}
bench="$build/bench/bench_xmlfiles"
[ -x "$bench" ] || bench="$build/bench_xmlfiles"
"$bench" --generate "$file" "$mb"
size=$(stat -c %s "$file")
echo "document: $file ($size bytes)"
"$bench" --stream "$file" '.*/w'
"$bench" --stream "$file" 'nothing'
if command -v xmllint >/dev/null 2>&1; then
  measure() {
    label=$1; shift
    /usr/bin/env time -f "%e %M" -o /tmp/qx_xmlfiles_time.$$ "$@" >/dev/null 2>&1 || true
    read -r secs kb < /tmp/qx_xmlfiles_time.$$
    rm -f /tmp/qx_xmlfiles_time.$$
    awk -v l="$label" -v s="$secs" -v k="$kb" -v b="$size" \
      'BEGIN { printf "%-28s %8.2f s  %7.1f MB/s  peak %7.1f MB\n", l, s, b / 1e6 / s, k / 1024 }'
  }
  measure "xmllint FILE >/dev/null" xmllint "$file"
  measure "xmllint --stream --noout" xmllint --stream --noout "$file"
else
  echo "xmllint not installed: no comparison"
fi
