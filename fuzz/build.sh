#!/usr/bin/env bash
# fuzz/build.sh [fuzz|cover] [OUT_DIR]
#
# Builds the four fuzz targets with clang:
#   fuzz   libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer
#          (default; OUT_DIR build/fuzz): engine_fuzz, tcl_fuzz, uls_fuzz, adif_fuzz,
#          calls_fuzz
#   cover  the same harnesses with a plain replay driver and source-based
#          coverage (OUT_DIR build/fuzz-cover): engine_cover, tcl_cover, uls_cover,
#          adif_cover, calls_cover
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-fuzz}
case $mode in
  fuzz) out=${2:-build/fuzz} ;;
  cover) out=${2:-build/fuzz-cover} ;;
  *) echo "usage: fuzz/build.sh [fuzz|cover] [OUT_DIR]" >&2; exit 2 ;;
esac
mkdir -p "$out"

CXX=${CXX_FUZZ:-$(command -v clang++-14 || command -v clang++)}
tcl_inc=/usr/include/tcl8.6
tcl_stub=
for f in /usr/lib/*/libtclstub8.6.a /usr/lib/libtclstub8.6.a; do
  if [ -f "$f" ]; then tcl_stub=$f; break; fi
done
[ -n "$tcl_stub" ] || { echo "fuzz/build.sh: libtclstub8.6.a not found" >&2; exit 1; }

common=(-std=c++17 -g -Wall -Wextra -Iinclude -Isrc/jovlib -Isrc/jov_wrap -Isrc/country -Isrc/adif -Isrc/calls -Ifuzz -Itests/fixtures -I"$tcl_inc")
if [ "$mode" = fuzz ]; then
  # The library is instrumented for coverage guidance; the harness gets the
  # libFuzzer main as well.
  lib_flags=(-O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
             -fno-sanitize-recover=undefined)
  link_flags=(-fsanitize=fuzzer,address,undefined)
  driver=()
  suffix=fuzz
else
  lib_flags=(-O0 -fprofile-instr-generate -fcoverage-mapping)
  link_flags=(-fprofile-instr-generate -fcoverage-mapping)
  driver=(fuzz/replay_main.cpp)
  suffix=cover
fi

engine=(src/jovlib/*.cpp)
binding=(src/jov_wrap/*.cpp)
country=(src/country/*.cpp)

objs="$out/obj"
mkdir -p "$objs"
compile() {  # compile SOURCE [EXTRA FLAGS...]
  local src=$1; shift
  local obj="$objs/$(echo "$src" | tr / _).o"
  "$CXX" "${common[@]}" "${lib_flags[@]}" "$@" -c "$src" -o "$obj"
  echo "$obj"
}

engine_objs=()
for src in "${engine[@]}"; do
  obj=$(compile "$src") || exit 1
  engine_objs+=("$obj")
done
calls_objs=()
for src in src/calls/*.cpp; do
  obj=$(compile "$src") || exit 1
  calls_objs+=("$obj")
done
binding_objs=()
for src in "${binding[@]}"; do
  obj=$(compile "$src" -DUSE_TCL_STUBS) || exit 1
  binding_objs+=("$obj")
done
country_objs=()
for src in "${country[@]}"; do
  obj=$(compile "$src") || exit 1
  country_objs+=("$obj")
done

"$CXX" "${common[@]}" "${lib_flags[@]}" "${link_flags[@]}" fuzz/engine_fuzz.cpp "${driver[@]}" \
  "${engine_objs[@]}" -o "$out/engine_$suffix"
"$CXX" "${common[@]}" "${lib_flags[@]}" "${link_flags[@]}" fuzz/tcl_fuzz.cpp "${driver[@]}" \
  "${binding_objs[@]}" "${country_objs[@]}" "${calls_objs[@]}" "${engine_objs[@]}" "$tcl_stub" -ltcl8.6 -o "$out/tcl_$suffix"
# The call-list reader, held to the plain reading of tests/calls/oracle.h.
"$CXX" "${common[@]}" -Itests/calls "${lib_flags[@]}" "${link_flags[@]}" fuzz/calls_fuzz.cpp \
  "${driver[@]}" "${calls_objs[@]}" -o "$out/calls_$suffix"
# The FCC converter and the database builder it feeds.
uls_objs=()
for src in tools/uls.cpp tools/dbbuild.cpp tools/call_list_file.cpp; do
  obj=$(compile "$src" -Itools) || exit 1
  uls_objs+=("$obj")
done
"$CXX" "${common[@]}" -Itools "${lib_flags[@]}" "${link_flags[@]}" fuzz/uls_fuzz.cpp "${driver[@]}" \
  "${uls_objs[@]}" "${calls_objs[@]}" "${engine_objs[@]}" -lzip -o "$out/uls_$suffix"
# The ADIF reader and writer.
adif_obj=$(compile src/adif/adif.cpp) || exit 1
"$CXX" "${common[@]}" "${lib_flags[@]}" "${link_flags[@]}" fuzz/adif_fuzz.cpp "${driver[@]}" \
  "$adif_obj" -o "$out/adif_$suffix"
echo "built $out/engine_$suffix $out/tcl_$suffix $out/uls_$suffix $out/adif_$suffix $out/calls_$suffix"
