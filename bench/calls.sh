#!/usr/bin/env bash
# bench/calls.sh BENCH_BUILD DATA RESULTS   (bench/run.sh runs it after fcc.sh)
#
# The call list of the FCC import at national size (DATA/fcc/out/fcc.calls,
# which fcc.sh's import wrote) and Debian's MASTER.SCP, when installed: the
# searches, the open and the memory (bench/calls.tcl), and the call list's
# share of the import's time (its writing timed alone, beside the import's
# median from fcc.sh's rounds).
set -euo pipefail
bench_build=$1
data=$2
results=$3
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
say() { echo "bench: $*" >&2; }

calls=$data/fcc/out/fcc.calls
[ -f "$calls" ] || { say "no $calls: run bench/fcc.sh first"; exit 1; }
scp=/usr/share/hamradio-files/MASTER.SCP
scp_calls=
if [ -f "$scp" ]; then
  scp_calls=$data/master-scp.calls
  "$bench_build/calls_write" "$scp" "$scp_calls" 1 >/dev/null
else
  say "$scp is missing (Debian's hamradio-files): its rows are left out"
  scp=
fi
say "call lists: writing the FCC import's call list alone"
write=$("$bench_build/calls_write" "$calls" "$data/fcc/rewritten.calls" 3)
rm -f "$data/fcc/rewritten.calls"
import=$(awk '$1 == "build" {print $2}' "$results/fcc-time.txt" | sort -n |
  awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
cat "$calls" >/dev/null
say "call lists: partial, near and match"
"$repo/tests/with-callbook" "$data/fcc/out" "$data/empty" -- \
  tclsh "$repo/bench/calls.tcl" "$bench_build" fcc "$calls" "$scp" "$scp_calls" "$import" "$write" \
  | tee "$results/calls-table.txt"
