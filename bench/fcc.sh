#!/usr/bin/env bash
# bench/fcc.sh BENCH_BUILD DATA RESULTS   (bench/run.sh runs it last)
#
# The FCC import at 0.5, 1 and 1.5 million licences (FCC_SIZES): for each a
# generated l_amat.zip (ulsgen on jovgen's records, made once and cached
# under DATA/fcc), side by side in one run: libzip alone inflating its three
# members, jovfcc converting only (-l), jovfcc importing (the four databases
# and the call list) on every core the run may use, and the same import and
# the same inflate held to one core (on a shared machine that core is shared
# alike by both). Each is run JOV_FCC_ROUNDS times (default 3), the rounds of
# all interleaved; the table gives the median wall time, its ratio to the
# inflate's, and the peak resident memory of that run, each beside its goal:
# the import at most 3 x the inflate and 300 MiB, at most 6 x on one core.
set -euo pipefail

bench_build=$1
data=$2/fcc
results=$3
FCC_SIZES=${FCC_SIZES:-500000 1000000 1500000}
rounds=${JOV_FCC_ROUNDS:-3}
say() { echo "bench: $*" >&2; }

# The first core this process may use, for the one-core runs.
one_core=$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')

generate() {  # generate N: DATA/fcc/N/l_amat.zip
  local n=$1 dir=$data/$1
  local zipfile=$dir/l_amat.zip
  local desc="jovgen $(sha256sum "$bench_build/jovgen" | cut -c1-16) ulsgen $(sha256sum "$bench_build/ulsgen" | cut -c1-16) -n $n"
  mkdir -p "$dir/files" "$dir/out"
  if [ ! -f "$zipfile" ] || [ "$(cat "$dir/stamp" 2>/dev/null)" != "$desc" ]; then
    say "generating FCC files of $n licences"
    "$bench_build/jovgen" -n "$n" -s 5 -x 0 |
      "$bench_build/ulsgen" -s 5 -z "$zipfile.partial" "$dir/files"
    mv "$zipfile.partial" "$zipfile"
    printf '%s' "$desc" >"$dir/stamp"
  fi
  cat "$zipfile" >/dev/null
}

# measure N NAME COMMAND...: appends "N NAME wall cpu rss_kB".
measure() {
  local n=$1 name=$2
  shift 2
  /usr/bin/time -f "$n $name %e %U %S %M" -o "$results/fcc-time.txt" -a "$@" >/dev/null 2>&1
}

rm -f "$results/fcc-time.txt"
for n in $FCC_SIZES; do generate "$n"; done
say "FCC import at $FCC_SIZES licences: inflating, converting, importing on every core and on one ($rounds rounds each)"
for ((i = 0; i < rounds; i++)); do
  for n in $FCC_SIZES; do
    zipfile=$data/$n/l_amat.zip
    measure "$n" inflate "$bench_build/inflate_zip" "$zipfile"
    measure "$n" convert "$bench_build/jovfcc" -l "$zipfile"
    measure "$n" import "$bench_build/jovfcc" "$zipfile" "$data/$n/out" fcc
    measure "$n" inflate1 taskset -c "$one_core" "$bench_build/inflate_zip" "$zipfile"
    measure "$n" onecore taskset -c "$one_core" "$bench_build/jovfcc" "$zipfile" "$data/$n/out" fcc
  done
done

cores=$(taskset -pc $$ | sed 's/.*: //')
awk -v cores="$cores" -v onecore="$one_core" -v rounds="$rounds" '
  { key = $1 " " $2; wall[key] = wall[key] " " $3; cpu[key " " $3] = $4 + $5; rss[key " " $3] = $6
    if (!($1 in seen)) { seen[$1] = 1; sizes[++nsizes] = $1 } }
  function median(key,   n, v, i, j, t) {
    n = split(substr(wall[key], 2), v, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
    return v[int((n + 1) / 2)]
  }
  function mib(key, m) { return rss[key " " m] / 1024 }
  END {
    printf "\nFCC import of generated licences: median of %d rounds, side by side; cores %s, one core = %s (x infl.1: against the inflate held to that core)\n", rounds, cores, onecore
    printf "%-10s %9s | %8s %8s %9s | %8s %8s %9s %9s %9s | %8s %8s %9s %9s\n", "licences", "inflate s", \
      "-l s", "x infl.", "peak MiB", "import s", "x infl.", "goal <=3", "peak MiB", "goal <=300", \
      "1 core s", "x infl.1", "goal <=6", "peak MiB"
    for (k = 1; k <= nsizes; k++) {
      n = sizes[k]
      base = median(n " inflate"); c = median(n " convert"); im = median(n " import")
      base1 = median(n " inflate1"); one = median(n " onecore")
      printf "%-10s %9.2f | %8.2f %8.2f %9.0f | %8.2f %8.2f %9s %9.0f %9s | %8.2f %8.2f %9s %9.0f\n", n, base, \
        c, c / base, mib(n " convert", c), im, im / base, (im / base <= 3 ? "met" : "MISSED"), \
        mib(n " import", im), (mib(n " import", im) <= 300 ? "met" : "MISSED"), \
        one, one / base1, (one / base1 <= 6 ? "met" : "MISSED"), mib(n " onecore", one)
    }
  }' "$results/fcc-time.txt" | tee "$results/fcc-table.txt"
