#!/usr/bin/env bash
# bench/fcc.sh BENCH_BUILD DATA RESULTS   (bench/run.sh runs it last)
#
# The FCC import at national size: a generated l_amat.zip of FCC_LICENCES
# licences (ulsgen on jovgen's records, made once and cached under DATA/fcc),
# imported by jovfcc into the four databases, side by side in one run with
# libzip alone inflating the same three members, and jovfcc converting only
# (-l). Each is run JOV_FCC_ROUNDS times (default 3); the table gives the
# median wall time, the CPU time of that run and its peak resident memory.
set -euo pipefail

bench_build=$1
data=$2/fcc
results=$3
FCC_LICENCES=${FCC_LICENCES:-1500000}
rounds=${JOV_FCC_ROUNDS:-3}
say() { echo "bench: $*" >&2; }

mkdir -p "$data/files" "$data/out"
zipfile=$data/l_amat.zip
desc="jovgen $(sha256sum "$bench_build/jovgen" | cut -c1-16) ulsgen $(sha256sum "$bench_build/ulsgen" | cut -c1-16) -n $FCC_LICENCES"
if [ ! -f "$zipfile" ] || [ "$(cat "$data/stamp" 2>/dev/null)" != "$desc" ]; then
  say "generating FCC files of $FCC_LICENCES licences"
  "$bench_build/jovgen" -n "$FCC_LICENCES" -s 5 -x 0 |
    "$bench_build/ulsgen" -s 5 -z "$zipfile.partial" "$data/files"
  mv "$zipfile.partial" "$zipfile"
  printf '%s' "$desc" >"$data/stamp"
fi
cat "$zipfile" >/dev/null

# measure NAME COMMAND...: appends "NAME wall cpu rss_kB" for each round.
measure() {
  local name=$1; shift
  local i
  for ((i = 0; i < rounds; i++)); do
    /usr/bin/time -f "$name %e %U %S %M" -o "$results/fcc-time.txt" -a "$@" >/dev/null 2>&1
  done
}
rm -f "$results/fcc-time.txt"
say "FCC import: libzip inflating, jovfcc converting, jovfcc building ($rounds rounds each)"
measure inflate "$bench_build/inflate_zip" "$zipfile"
measure convert "$bench_build/jovfcc" -l "$zipfile"
measure build "$bench_build/jovfcc" "$zipfile" "$data/out" fcc

members() {
  local name sizes=()
  for name in EN AM HD; do
    sizes+=("$name.dat $(($(stat -c %s "$data/files/$name.dat") / 1000000)) MB")
  done
  local IFS=,
  echo "${sizes[*]}" | sed 's/,/, /g'
}
licences=$(printf "%'d" "$FCC_LICENCES" 2>/dev/null || echo "$FCC_LICENCES")
zipsize=$(du -m "$zipfile" | cut -f1)
awk -v licences="$licences" -v zipsize="$zipsize" -v members="$(members)" '
  { wall[$1] = wall[$1] " " $2; cpu[$1 " " $2] = $3 + $4; rss[$1 " " $2] = $5 }
  function median(name,   n, v, i, j, t) {
    n = split(substr(wall[name], 2), v, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
    return v[int((n + 1) / 2)]
  }
  END {
    printf "\nFCC import: %s generated licences, l_amat.zip %s MB (%s)\n", licences, zipsize, members
    printf "%-44s %9s %9s %11s %12s\n", "operation", "wall s", "CPU s", "peak MB", "vs inflate"
    base = median("inflate")
    split("inflate convert build", order, " ")
    label["inflate"] = "libzip inflating EN, AM and HD"
    label["convert"] = "jovfcc -l: read, join, choose, record lines"
    label["build"] = "jovfcc: the four databases"
    for (k = 1; k <= 3; k++) {
      name = order[k]; m = median(name)
      printf "%-44s %9.2f %9.2f %11.0f %12.2f\n", label[name], m, cpu[name " " m], rss[name " " m] / 1024, m / base
    }
  }' "$results/fcc-time.txt" | tee "$results/fcc-table.txt"
