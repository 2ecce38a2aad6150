#!/usr/bin/env bash
# fuzz/cover.sh [CORPUS_DIR...]
#
# Line and branch coverage of src/ reached by the fuzz inputs: builds the
# harnesses with source-based coverage (fuzz/build.sh cover), replays the
# committed corpora, the regression inputs and any working corpus that
# fuzz/run.sh left in build/fuzz/, and prints llvm-cov's report per file of
# src/ and in total. Extra folders given as arguments are replayed as well
# (engine inputs and script inputs are told apart by folder name: *tcl*).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/fuzz-cover
bash fuzz/build.sh cover "$out" >/dev/null
llvm_profdata=$(command -v llvm-profdata-14 || command -v llvm-profdata)
llvm_cov=$(command -v llvm-cov-14 || command -v llvm-cov)
rm -rf "$out/profiles"
mkdir -p "$out/profiles"

replay() {  # replay TARGET DIR...
  local target=$1; shift
  local fx
  fx=$(mktemp -d /tmp/jov-cover.XXXXXX)
  mkdir -p "$fx/mnt" "$fx/cdrom"
  LLVM_PROFILE_FILE="$out/profiles/$target-%p.profraw" \
    tests/with-callbook "$fx/mnt" "$fx/cdrom" -- "$out/${target}_cover" "$@" >/dev/null
  rm -rf "$fx"
}

engine_dirs=(fuzz/corpus/engine fuzz/regress/engine)
tcl_dirs=(fuzz/corpus/tcl fuzz/regress/tcl)
[ -d build/fuzz/corpus-engine ] && engine_dirs+=(build/fuzz/corpus-engine)
[ -d build/fuzz/corpus-tcl ] && tcl_dirs+=(build/fuzz/corpus-tcl)
for extra in "$@"; do
  case $extra in *tcl*) tcl_dirs+=("$extra") ;; *) engine_dirs+=("$extra") ;; esac
done
replay engine "${engine_dirs[@]}"
replay tcl "${tcl_dirs[@]}"

"$llvm_profdata" merge -sparse "$out"/profiles/*.profraw -o "$out/fuzz.profdata"
report() {
  "$llvm_cov" report "$out/engine_cover" -object "$out/tcl_cover" \
    -instr-profile="$out/fuzz.profdata" "$@" src/
}
report
echo "(all of src/: engine and binding; engine inputs and script inputs together)"
