#!/usr/bin/env bash
# bench/adif.sh BENCH_BUILD DATA RESULTS [LICENSEES]   (bench/run.sh runs it)
#
# jovadif and the country file: a log of ADIF_QSOS QSOs (default 100,000)
# made from the LICENSEES-licensee callbook that bench/run.sh built (default
# 750000, block size 8192), filled in one process beside reading and
# writing it unchanged with the same parser, the country file loaded and
# looked up (jov_adif_bench); then the jovadif command itself, end to end
# from a warm page cache, JOV_ADIF_ROUNDS times (default 5), median wall time.
# Writes RESULTS/adif-table.txt.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_build=$1
data=$2
results=$3
n=${4:-750000}
qsos=${ADIF_QSOS:-100000}
rounds=${JOV_ADIF_ROUNDS:-5}
cty=${JOV_CTY:-/usr/share/hamradio-files/cty.dat}
say() { echo "bench: $*" >&2; }
with_callbook() { "$repo/tests/with-callbook" "$data/callbk" "$data/empty" -- "$@"; }

if [ ! -f "$cty" ]; then
  say "no country file at $cty (Debian: hamradio-files): the ADIF rows are left out"
  echo "ADIF rows left out: no country file at $cty" >"$results/adif-table.txt"
  exit 0
fi
mkdir -p "$data/adif"
log=$data/adif/log-$qsos.adi
say "jovadif: a log of $qsos QSOs filled from the $n-licensee callbook"
with_callbook "$bench_build/jov_adif_bench" "$data/records-$n.txt" "b8192/n$n" "$cty" "$qsos" \
  "$rounds" "$log" >"$results/adif-table.txt"

# The command end to end: process start, reading the log, opening the
# callbook and the country file, filling, writing the file and renaming it.
cat "$log" >/dev/null
times=()
for ((i = 0; i < rounds + 1; i++)); do
  start=$(date +%s%N)
  with_callbook "$bench_build/jovadif" --db "b8192/n$n" --cty "$cty" "$log" "$data/adif/out.adi" 2>/dev/null
  end=$(date +%s%N)
  [ "$i" -gt 0 ] && times+=($(((end - start) / 1000000)))  # the first run warms the caches
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((${#times[@]} + 1) / 2))p")
printf '  %-52s %10s ms   goal <= 1000 ms (includes the mount namespace set-up)\n' \
  "jovadif command, end to end" "$median" >>"$results/adif-table.txt"
cat "$results/adif-table.txt"
