#!/usr/bin/env bash
# Runs the programs on the bundled example: segmark tokenizes every
# paragraph with the bundled English rules (their compiled form from the
# build tree when it is there), then sentag splits the paragraphs into
# sentences and tags them with the bundled English resources (the
# resources/en/sentag.xml that the build writes).
# Usage: tools/run-example.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
segmark=$build/src/tokenizer/segmark
sentag=$build/src/tagger/app/sentag
if [ ! -x "$segmark" ]; then
  echo "run-example: $segmark is not built (run 'make run')" >&2
  exit 1
fi
rules=$build/resources/en/tokenizer.fsa
[ -f "$rules" ] || rules=$root/resources/en/tokenizer.xml
echo "== segmark -q '.*/p' $rules examples/sample.xml" >&2
"$segmark" -q ".*/p" "$rules" "$root/examples/sample.xml"
resources=$build/resources/en/sentag.xml
if [ -x "$sentag" ] && [ -f "$resources" ]; then
  echo "== sentag -q '.*/article' -qs '.*/p' -tag -sent S $resources examples/sample.xml" >&2
  "$sentag" -q ".*/article" -qs ".*/p" -tag -sent S "$resources" "$root/examples/sample.xml"
fi
