#!/usr/bin/env bash
# segmark on documents built to hurt: exit status, first message and peak
# memory of each, against the bound it must stay under.
#
#   bench/segmark_hostile.sh SEGMARK [RULES]
#
# Cases (the large ones write about 1 GB to a temporary directory):
#   amplification   a 35 KB document whose entity of 5000 words is referenced
#                   500 times in a <p> that also holds <b/>: refused, status 2
#   amplification, 400 MB address space   the same under `ulimit -v 400000`
#   below the floor, 400 MB address space   a 10 KB document expanding to
#                   1.9 MB: read whole, or ended by the first allocation
#                   failure with one message (status 2)
#   3000 attribute names / 3000 element names: read whole, status 0
#   /dev/zero entity  an external entity that never ends: an error, status 2
#   1.1 GB of blanks on one line, 900 MB text in an unselected element:
#                   streamed, status 0, under 100 MB
# Prints one line per case and "FAIL" where the status or the bound is wrong.
set -euo pipefail
segmark=${1:?usage: $0 SEGMARK [RULES]}
root=$(cd "$(dirname "$0")/.." && pwd)
rules=${2:-$root/resources/en/tokenizer.xml}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys
w = sys.argv[1]
words = " ".join("word%d" % (i % 50) for i in range(5000))
open(w + "/amp.xml", "w").write('<!DOCTYPE d [<!ENTITY e "%s">]>\n<d><p><b/>%s</p></d>\n' % (words, "&e;" * 500))
words = " ".join("w%d" % (i % 50) for i in range(2300))
open(w + "/below.xml", "w").write('<!DOCTYPE d [<!ENTITY e "%s">]>\n<d><p>first</p><p><b/>%s</p></d>\n' % (words, "&e;" * 220))
open(w + "/attrs.xml", "w").write("<d>" + "".join("<e a%d='1'/>" % i for i in range(3000)) + "</d>\n")
open(w + "/elements.xml", "w").write("<d>" + "".join("<e%d/>" % i for i in range(3000)) + "</d>\n")
open(w + "/zero.xml", "w").write('<!DOCTYPE d [<!ENTITY x SYSTEM "/dev/zero">]>\n<d><p>a &x; b</p></d>\n')
with open(w + "/blanks.xml", "w") as f:
    f.write("<d><p>x</p>")
    for _ in range(1100):
        f.write(" " * (1 << 20))
    f.write("<q>y</q></d>\n")
with open(w + "/text.xml", "w") as f:
    f.write("<d><p>A short one.</p><u>")
    line = "Lorem ipsum dolor sit amet, " * 36 + "\n"
    for _ in range(900 * (1 << 20) // len(line)):
        f.write(line)
    f.write("</u><p>Last one.</p></d>\n")
PY

failed=0
# case name, file, address-space limit in KB (0: none), expected status (or
# statuses, as in "02"), bound in MB; the error output must stay short.
run() {
  local name=$1 file=$2 limit=$3 want=$4 bound=$5 status kb msg verdict lines
  set +e
  ( [ "$limit" -gt 0 ] && ulimit -v "$limit"
    exec /usr/bin/time -f "%M" -o "$work/time" "$segmark" -q '.*/p' "$rules" "$work/$file" \
      >/dev/null 2>"$work/err" )
  status=$?
  set -e
  kb=$(tail -1 "$work/time")
  msg=$(grep -v -e '^Parsing a regex' -e '^Command exited' "$work/err" | head -1 | cut -c1-90 || true)
  verdict=ok
  lines=$(wc -l <"$work/err")
  if [[ "$want" != *"$status"* ]] || [ "$kb" -gt $((bound * 1024)) ] || [ "$lines" -gt 20 ]; then
    verdict=FAIL
    failed=1
  fi
  printf '%-40s status %d (want %s)  %5d MB (bound %d)  %s  %s\n' "$name" "$status" "$want" \
    $((kb / 1024)) "$bound" "$verdict" "$msg"
}
run "amplification" amp.xml 0 2 200
run "amplification, 400 MB address space" amp.xml 400000 2 200
run "below the floor" below.xml 0 0 1000
run "below the floor, 400 MB address space" below.xml 400000 02 400
run "3000 attribute names" attrs.xml 0 0 100
run "3000 element names" elements.xml 0 0 100
run "/dev/zero entity" zero.xml 0 2 100
run "1.1 GB of blanks on one line" blanks.xml 0 0 100
run "900 MB text in an unselected element" text.xml 0 0 100
exit $failed
