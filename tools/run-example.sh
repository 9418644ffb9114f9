#!/usr/bin/env bash
# Runs segmark on the bundled example: every paragraph is tokenized with the
# bundled English rules (their compiled form from the build tree when it is
# there). Usage: tools/run-example.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
segmark=$build/src/tokenizer/segmark
if [ ! -x "$segmark" ]; then
  echo "run-example: $segmark is not built (run 'make run')" >&2
  exit 1
fi
rules=$build/resources/en/tokenizer.fsa
[ -f "$rules" ] || rules=$root/resources/en/tokenizer.xml
exec "$segmark" -q ".*/p" "$rules" "$root/examples/sample.xml"
