#!/usr/bin/env bash
# bench/run.sh [BUILD]   (what `make bench` runs)
#
# Measures the callbook against SQLite on a realistic amount of data and prints
# one table. The first run makes the data and caches it under BUILD/bench-data:
# LARGE and SMALL generated licensees (jovgen), each as the four databases
# (jovmkdb) at every block size of BLOCK_SIZES, and as an SQLite database with
# an index on each lookup key. A later run remakes only what its inputs changed.
#
# The code under test is built in BUILD/bench-build (optimised, with the
# engine benchmark turned on), apart from BUILD itself.
#
# Environment: JOV_BENCH_ROUNDS (batches per row, default 21) and
# JOV_BENCH_REPETITIONS (engine benchmark repetitions, default 15) trade time
# for steadier figures.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$repo/build}")
bench_build=$build/bench-build
data=$build/bench-data
results=$build/bench-results

LARGE=750000
SMALL=10000
BLOCK_SIZES="4096 8192 32767"
KINDS=cnsz
# One cross-reference line per hundred licensees.
XREF_PER=100
declare -A SEED=([$LARGE]=1 [$SMALL]=2)

say() { echo "bench: $*" >&2; }
die() { say "$*"; exit 1; }

# SQLite's Tcl package and Google Benchmark, beside what the build needs.
bash "$repo/setup/check-packages.sh" build bench || exit 1

# --- The code under test ---------------------------------------------------
say "building in $bench_build"
cmake -S "$repo" -B "$bench_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJOV_TESTS=OFF \
  -DJOV_BENCH=ON >/dev/null
cmake --build "$bench_build" -j "$(nproc)" >/dev/null
jovgen=$bench_build/jovgen
jovmkdb=$bench_build/jovmkdb

# --- The data, made once ---------------------------------------------------
# Each product has a stamp holding the description of its inputs (tools by
# content, parameters, inputs' own descriptions); it is remade when that changes.
digest() { sha256sum "$1" | cut -c1-16; }
stamp_of() { local name=${1#"$data"/}; echo "$data/stamps/${name//\//_}"; }
fresh() { [ -f "$(stamp_of "$1")" ] && [ "$(cat "$(stamp_of "$1")")" = "$2" ]; }
stamp() { printf '%s' "$2" >"$(stamp_of "$1")"; }

mkdir -p "$data/callbk" "$data/empty" "$data/stamps" "$results"

declare -A RECORDS_DESC
for n in $LARGE $SMALL; do
  records=$data/records-$n.txt
  desc="jovgen $(digest "$jovgen") -n $n -s ${SEED[$n]} -x $((n / XREF_PER))"
  RECORDS_DESC[$n]=$desc
  fresh "$records" "$desc" && continue
  say "generating $n licensees"
  "$jovgen" -n "$n" -s "${SEED[$n]}" -x $((n / XREF_PER)) >"$records.partial"
  mv "$records.partial" "$records"
  stamp "$records" "$desc"
done

# make_databases N BLOCKSIZE: the four databases b<BLOCKSIZE>/n<N>{c,n,s,z}.
make_databases() {
  local n=$1 bs=$2 dir=$data/callbk/b$2 desc
  local target=$dir/n$n
  desc="jovmkdb $(digest "$jovmkdb") -b $bs -k $KINDS ${RECORDS_DESC[$n]}"
  fresh "$target" "$desc" && return 0
  say "building the $n-licensee databases at block size $bs"
  mkdir -p "$dir"
  "$jovmkdb" -b "$bs" -k "$KINDS" "$data/records-$n.txt" "$dir" "n$n"
  stamp "$target" "$desc"
}

# make_sqlite N: sqlite-<N>.db.
make_sqlite() {
  local n=$1 target=$data/sqlite-$1.db desc
  desc="load_sqlite $(digest "$repo/bench/load_sqlite.tcl") ${RECORDS_DESC[$n]}"
  fresh "$target" "$desc" && return 0
  say "loading the $n licensees into SQLite"
  tclsh "$repo/bench/load_sqlite.tcl" "$data/records-$n.txt" "$target"
  stamp "$target" "$desc"
}

# The products are independent of one another: make them side by side.
pids=()
for n in $LARGE $SMALL; do
  make_sqlite "$n" &
  pids+=($!)
  for bs in $BLOCK_SIZES; do
    make_databases "$n" "$bs" &
    pids+=($!)
  done
done
for pid in "${pids[@]}"; do wait "$pid" || die "making the data failed"; done

# The data files do not depend on the block size: one copy on disc and in the
# page cache serves every block size.
first_bs=${BLOCK_SIZES%% *}
for n in $LARGE $SMALL; do
  for kind in $(echo "$KINDS" | fold -w1); do
    for bs in $BLOCK_SIZES; do
      a=$data/callbk/b$first_bs/n$n$kind.dat b=$data/callbk/b$bs/n$n$kind.dat
      if [ "$a" != "$b" ] && [ ! "$a" -ef "$b" ] && cmp -s "$a" "$b"; then ln -f "$a" "$b"; fi
    done
  done
done

# Everything measured is read from memory, not from the disc.
cat "$data"/callbk/b*/* "$data"/sqlite-*.db >/dev/null

# --- Measuring -------------------------------------------------------------
with_callbook() { "$repo/tests/with-callbook" "$data/callbk" "$data/empty" -- "$@"; }

engine_sets=()
for bs in $BLOCK_SIZES; do
  for n in $LARGE $SMALL; do
    engine_sets+=("$bs/$n" "b$bs/n${n}c" "$data/records-$n.txt")
  done
done
say "engine level: FindRecord and pread (Google Benchmark)"
with_callbook "$bench_build/jov_engine_bench" \
  --benchmark_repetitions="${JOV_BENCH_REPETITIONS:-15}" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.05 \
  --benchmark_out="$results/engine.csv" --benchmark_out_format=csv \
  "${engine_sets[@]}" >"$results/engine.txt"

say "script level: the Tcl commands and SQLite from Tcl"
# The revision measured, for the table's heading.
if revision=$(git -C "$repo" rev-parse --short HEAD 2>/dev/null); then
  [ -z "$(git -C "$repo" status --porcelain 2>/dev/null)" ] || revision="$revision with local changes"
  export JOV_BENCH_REVISION=$revision
fi
with_callbook tclsh "$repo/bench/lookups.tcl" "$bench_build/libjov.so" "$data" \
  "$LARGE" "$SMALL" "$BLOCK_SIZES" "$results/engine.csv" "$bench_build/libjovfloor.so" \
  "$bench_build/libjovengine.so" \
  | tee "$results/table.txt"

say "blocks read per lookup, and counts checked against the whole file"
blocks_sets=()
for bs in $BLOCK_SIZES; do blocks_sets+=("b$bs/n$LARGE"); done
with_callbook "$bench_build/jov_blocks_read" "${blocks_sets[@]}" | tee -a "$results/table.txt"
say "table kept in $results/table.txt"

# jovserve under load, in a table of its own.
bash "$repo/bench/serve.sh" "$bench_build" "$data" "$results" "$data/records-$LARGE.txt" \
  "b32767/n$LARGE" && cat "$results/serve-table.txt" >>"$results/table.txt"

# Many keys through jovlookup --stdin against one Tcl loop, in a row of its own.
bash "$repo/bench/stdin.sh" "$bench_build" "$data" "$results" "$LARGE"
cat "$results/stdin-table.txt" >>"$results/table.txt"

# The FCC import at national size, in a table of its own below the lookups'.
bash "$repo/bench/fcc.sh" "$bench_build" "$data" "$results"
cat "$results/fcc-table.txt" >>"$results/table.txt"
# The call list of that import and MASTER.SCP: partial, near and match.
bash "$repo/bench/calls.sh" "$bench_build" "$data" "$results"
cat "$results/calls-table.txt" >>"$results/table.txt"

# jovadif and the country file, in a table of their own.
bash "$repo/bench/adif.sh" "$bench_build" "$data" "$results" "$LARGE"
cat "$results/adif-table.txt" >>"$results/table.txt"
