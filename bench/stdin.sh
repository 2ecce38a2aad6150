#!/usr/bin/env bash
# bench/stdin.sh BENCH_BUILD DATA RESULTS LICENSEES   (bench/run.sh runs it)
#
# Many keys in one process: KEYS (default 100,000) random callsigns stored in
# the LICENSEES-licensee callbook at block size 8192, in a file, through
# `jovlookup --stdin --format csv`, side by side in one run with the same
# lookups made in one Tcl loop (bench/stdin_loop.tcl). Each runs
# JOV_STDIN_ROUNDS times (default 7), alternately, as a process of its own;
# the row gives the median wall times, their ratio and the keys a second.
set -euo pipefail

bench_build=$1
data=$2
results=$3
licensees=$4
keys=${JOV_STDIN_KEYS:-100000}
rounds=${JOV_STDIN_ROUNDS:-7}
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
database=b8192/n$licensees
keysfile=$data/stdin-keys-$licensees.txt
times=$results/stdin-time.txt
say() { echo "bench: $*" >&2; }

# seconds COMMAND...: the wall time of one run in seconds; its output is
# thrown away.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo "scale=4; ($end - $start) / 1000000000" | bc
}

tool() { "$bench_build/jovlookup" --stdin --format csv --db "$database" <"$keysfile"; }
loop() { tclsh "$repo/bench/stdin_loop.tcl" "$bench_build" "${database}c" "$keysfile"; }

# Inside the mount namespace that shows the callbooks: the rounds.
if [ "${JOV_STDIN_MEASURE:-}" = 1 ]; then
  # The run checks itself once: every key found, one csv line each.
  lines=$(tool | wc -l)
  [ "$lines" -eq $((keys + 1)) ] || { say "jovlookup --stdin gave $lines lines for $keys keys"; exit 1; }
  for ((i = 0; i < rounds; i++)); do
    echo "loop $(seconds loop)"
    echo "tool $(seconds tool)"
  done >"$times"
  exit 0
fi

# The callsigns of record lines (a cross-reference line has two fields),
# drawn by a fixed random source so that every run looks the same keys up.
awk -F, 'NF >= 15 { sub(/ +$/, "", $1); print $1 }' "$data/records-$licensees.txt" |
  shuf -n "$keys" --random-source=<(yes jovstdin) >"$keysfile"

say "many keys: jovlookup --stdin --format csv and one Tcl loop, $keys keys ($rounds rounds each)"
JOV_STDIN_MEASURE=1 "$repo/tests/with-callbook" "$data/callbk" "$data/empty" -- \
  bash "$0" "$bench_build" "$data" "$results" "$licensees"

awk -v keys="$keys" -v rounds="$rounds" '
  { t[$1] = t[$1] " " $2 }
  function median(name,   n, v, i, j, x) {
    n = split(substr(t[name], 2), v, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] + 0 < v[i] + 0) { x = v[i]; v[i] = v[j]; v[j] = x }
    return v[int((n + 1) / 2)]
  }
  END {
    loop = median("loop"); tool = median("tool")
    printf "\nMany keys in one process: %d random stored callsigns from a file, median of %d runs each\n", keys, rounds
    printf "%-52s %9s %12s %10s\n", "run", "wall s", "keys/s", "vs loop"
    printf "%-52s %9.3f %12.0f %10.2f\n", "one Tcl loop: JOV_FindRecord, JOV_CSV_Record, puts", loop, keys / loop, 1
    printf "%-52s %9.3f %12.0f %10.2f\n", "jovlookup --stdin --format csv", tool, keys / tool, tool / loop
    printf "goals: jovlookup at most 1.50 x the loop, at least 100000 keys/s\n"
  }' "$times" | tee "$results/stdin-table.txt"
