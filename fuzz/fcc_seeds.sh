#!/usr/bin/env bash
# fuzz/fcc_seeds.sh OUT JOVGEN ULSGEN [-- COMMAND [ARG...]]
#
# Writes the seed inputs of the FCC converter's fuzz target into OUT (made
# afresh): two fictional files of jovgen's licensees in the FCC's layout, their
# three members one after the other (one with the FCC's CRLF, one without),
# and small rows of the shapes fuzzing found worth keeping. Rows in this
# layout are made here, when they are needed, rather than kept in the
# project. With "--", runs COMMAND with its arguments and OUT after them.
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: fuzz/fcc_seeds.sh OUT JOVGEN ULSGEN [-- COMMAND [ARG...]]" >&2; exit 2; }
out=$1 jovgen=$2 ulsgen=$3
shift 3

rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# generated COUNT SEED NAME: the members of COUNT licensees as one input.
generated() {
  mkdir -p "$work/$3"
  "$jovgen" -n "$1" -s "$2" -x 0 | "$ulsgen" -s "$2" "$work/$3"
  cat "$work/$3/HD.dat" "$work/$3/EN.dat" "$work/$3/AM.dat" >"$out/$3"
}
generated 3 3 generated-3-crlf
generated 40 40 generated-40
sed -i 's/\r$//' "$out/generated-40"

# Row shapes: a date cut short, a row of empty fields, a short AM row after a
# stray line, fields the layout does not have, a lone carriage return, a
# byte above 127, rows of no member, and empty lines.
printf 'HD|10001|||\r|A|HA|05/2'"'"'/2002|\r\n' >"$out/date-cut-short"
printf 'HD|7||||||||||||||V|\n' >"$out/empty-fields"
printf '||$\nAM|8||Gu||WK' >"$out/after-a-stray-line"
printf 'HD|3||||N||||)' >"$out/hd-too-short"
printf 'EN|||N|0\n' >"$out/en-too-short"
printf '\r\nAM|16|M|16||.\n' >"$out/am-after-a-return"
printf '\n\n\n' >"$out/empty-lines"
printf '\351' >"$out/high-byte"
printf 'E0\n\n.\n' >"$out/no-member"
printf '\n' >"$out/newline"

if [ "${1:-}" = "--" ]; then
  shift
  "$@" "$out"
fi
