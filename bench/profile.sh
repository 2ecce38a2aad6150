#!/usr/bin/env bash
# bench/profile.sh [BUILD] ROW [BLOCKSIZE]
#
# Counts the instructions of one benchmark row with valgrind's callgrind (exact
# and repeatable, unlike timings on a shared machine) and prints the functions
# that cost most. Uses the data and the build that bench/run.sh left in BUILD
# (default build/): run `make bench` once first.
#
# ROW: found, name, place, zip, steps, count-name, count-zip (the Tcl commands,
# 2000 keys) or engine (FindRecord alone for found callsigns, as the engine
# benchmark runs it). BLOCKSIZE: 4096, 8192 (default) or 32767.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ $# -ge 2 ] && [ -d "$1" ]; then build=$(realpath "$1"); shift; else build=$repo/build; fi
row=${1:?usage: bench/profile.sh [BUILD] ROW [BLOCKSIZE]}
bs=${2:-8192}
n=750000
keys=2000
data=$build/bench-data
bench_build=$build/bench-build
[ -f "$data/callbk/b$bs/n${n}c.idx" ] || { echo "profile: no data in $data: run make bench first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "profile: valgrind is missing (Debian: apt-get install valgrind)" >&2; exit 1; }

out=$build/bench-results/callgrind.$row.$bs.out
mkdir -p "$build/bench-results"
with_callbook() { "$repo/tests/with-callbook" "$data/callbk" "$data/empty" -- "$@"; }
if [ "$row" = engine ]; then
  # Only the timed loop counts, not the reading of the keys.
  with_callbook valgrind --tool=callgrind --callgrind-out-file="$out" \
    --toggle-collect='*FindRecordFound*' "$bench_build/jov_engine_bench" --benchmark_filter="^FindRecord/" \
    --benchmark_min_time=1 "$bs/$n" "b$bs/n${n}c" "$data/records-$n.txt" >/dev/null 2>&1
else
  # Only the lookups count, not the start of the interpreter or the reading of the keys.
  with_callbook env JOV_PROFILE_TOGGLE=1 valgrind --tool=callgrind --instr-atstart=no \
    --callgrind-out-file="$out" tclsh "$repo/bench/profile.tcl" "$bench_build/libjov.so" \
    "b$bs/n$n" "$row" "$data/records-$n.txt" $keys 2>&1 | grep -v '^==' >&2
  total=$(callgrind_annotate "$out" | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  echo "profile: $row at block size $bs: $((total / keys)) instructions per key"
fi
callgrind_annotate --inclusive=no --auto=no "$out" | sed -n '/^Ir/,$p' | head -30
echo "profile: full data in $out (callgrind_annotate --auto=yes $out)" >&2
