#!/usr/bin/env bash
# Runs the built programs on the bundled example. Usage: tools/run-example.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
if [ -x "$build/src/tokenizer/segmark" ]; then
  exec "$build/src/tokenizer/segmark" -r "$root/resources/en/tokenizer.xml" "$root/examples/sample.xml"
fi
echo "segmark is not built yet; running the automaton benchmark instead" >&2
for b in "$build"/bench/bench_fsa*; do
  [ -x "$b" ] && "$b" --benchmark_min_time=0.1
done
