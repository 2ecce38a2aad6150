#!/usr/bin/env bash
# fuzz/run.sh [SECONDS]          build the fuzz targets and run each for SECONDS
#                                (default 180); crash inputs go to fuzz/findings/
# fuzz/run.sh --seeds            (re)write the seed inputs in fuzz/corpus/ from the seed maker
#                                (built in JOV_BUILD, default build/)
# fuzz/run.sh --merge            add to fuzz/corpus/ the inputs of the working corpora in
#                                build/fuzz/ that reach coverage the committed ones do not
#
# The FCC converter's target (fcc) keeps no corpus in the project: its inputs
# are rows in the FCC's layout, and its seeds are written by fuzz/fcc_seeds.sh
# (with the build's jovgen and ulsgen, JOV_BUILD, default build/) into its
# working-corpus folder's side folder; --merge leaves it out.
#
# Environment: FUZZ_JOBS (default 1) parallel fuzzing processes per target;
# FUZZ_TARGETS (default "engine tcl fcc adif calls"); FUZZ_OUT (default build/fuzz) the build and
# working-corpus folder. Each target runs under tests/with-callbook
# with fixture folders of its own, on a tmpfs when /dev/shm is there.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${FUZZ_OUT:-$root/build/fuzz}

fixture_root() {
  local base=/tmp
  [ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
  mktemp -d "$base/jov-fuzz.XXXXXX"
}

if [ "${1:-}" = "--seeds" ]; then
  build=${JOV_BUILD:-$root/build}
  make -s -C "$root" configure BUILD="$build"
  cmake --build "$build" --target fuzz_make_seeds >/dev/null
  mkdir -p fuzz/corpus
  "$build/fuzz_make_seeds" fuzz/corpus/engine fuzz/corpus/tcl
  echo "seeds written to fuzz/corpus/engine and fuzz/corpus/tcl"
  exit 0
fi

if [ "${1:-}" = "--merge" ]; then
  for target in ${FUZZ_TARGETS:-engine tcl adif calls}; do
    [ "$target" = fcc ] && continue
    [ -d "$out/corpus-$target" ] || continue
    fx=$(fixture_root)
    mkdir -p "$fx/mnt" "$fx/cdrom" "fuzz/corpus/$target"
    # Edges only (no hit counts), which keeps the committed corpus small.
    tests/with-callbook "$fx/mnt" "$fx/cdrom" -- "$out/${target}_fuzz" -merge=1 -use_counters=0 \
      "$root/fuzz/corpus/$target" "$out/corpus-$target" 2>&1 | grep -E "MERGE-OUTER: [0-9]+ new files" || true
    rm -rf "$fx"
  done
  exit 0
fi

seconds=${1:-180}
jobs=${FUZZ_JOBS:-1}
targets=${FUZZ_TARGETS:-engine tcl fcc adif calls}
bash fuzz/build.sh fuzz "$out"
mkdir -p fuzz/findings

status=0
for target in $targets; do
  work=$out/corpus-$target
  seeds=$root/fuzz/corpus/$target
  if [ "$target" = fcc ]; then
    seeds=$out/seeds-fcc
    build=${JOV_BUILD:-$root/build}
    bash fuzz/fcc_seeds.sh "$seeds" "$build/jovgen" "$build/ulsgen"
  fi
  mkdir -p "$work" "$seeds"
  fx=$(fixture_root)
  mkdir -p "$fx/mnt" "$fx/cdrom"
  log=$out/$target.log
  echo "fuzzing $target for ${seconds}s with $jobs job(s); log $log"
  before=$(ls fuzz/findings | wc -l)
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$root/fuzz/findings/$target-")
  [ -f "fuzz/$target.dict" ] && args+=(-dict="$root/fuzz/$target.dict")
  if [ "$jobs" -gt 1 ]; then args+=(-fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1); fi
  set +e
  tests/with-callbook "$fx/mnt" "$fx/cdrom" -- \
    "$out/${target}_fuzz" "${args[@]}" "$work" "$seeds" >"$log" 2>&1
  rc=$?
  set -e
  rm -rf "$fx"
  after=$(ls fuzz/findings | wc -l)
  grep -E "^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)|cov:" "$log" | tail -3 || true
  if [ "$rc" -ne 0 ] || [ "$after" -gt "$before" ]; then
    echo "$target: FINDING (exit $rc); inputs in fuzz/findings/, see $log" >&2
    status=1
  fi
done
exit $status
