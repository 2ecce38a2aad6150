#!/usr/bin/env bash
# fuzz/build.sh [fuzz|cover] [OUT_DIR]
#
# Builds the fuzz targets with clang, in a CMake build folder of their own
# (fuzz/CMakeLists.txt describes them; JOV_FUZZ chooses how):
#   fuzz   libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer
#          (default; OUT_DIR build/fuzz): engine_fuzz, tcl_fuzz, fcc_fuzz, adif_fuzz,
#          calls_fuzz
#   cover  the same harnesses with a plain replay driver and source-based
#          coverage (OUT_DIR build/fuzz-cover): engine_cover, tcl_cover, fcc_cover,
#          adif_cover, calls_cover
# CXX_FUZZ names the clang++ to use (default clang++-14 or clang++); the C
# compiler is the clang beside it.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-fuzz}
case $mode in
  fuzz) out=${2:-build/fuzz} ;;
  cover) out=${2:-build/fuzz-cover} ;;
  *) echo "usage: fuzz/build.sh [fuzz|cover] [OUT_DIR]" >&2; exit 2 ;;
esac

bash setup/check-packages.sh build fuzz
cxx=${CXX_FUZZ:-$(command -v clang++-14 || command -v clang++ || true)}
[ -n "$cxx" ] || { echo "fuzz/build.sh: clang++ not found (Debian: apt-get install clang)" >&2; exit 1; }
cc=$(dirname "$cxx")/$(basename "$cxx" | sed 's/clang++/clang/')

cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" \
  -DJOV_TESTS=OFF -DJOV_FUZZ="$mode" >/dev/null
cmake --build "$out" -j "${FUZZ_BUILD_JOBS:-$(nproc)}" --target jov_fuzz_targets >/dev/null
echo "built the fuzz targets in $out:" $(cd "$out" && ls -- *_"$mode" 2>/dev/null)
