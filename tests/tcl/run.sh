#!/usr/bin/env bash
# tests/tcl/run.sh [--fixtures MNT CDROM] [--preload LIB] [--script FILE] BUILD [-- COMMAND...]
#
# Runs the tcltest suite (all.tcl, or FILE) against the jov package of the
# build folder BUILD, found as a script finds it (TCLLIBPATH), with BUILD's
# jovmkdb and jovgen, under tests/with-callbook: the fixed directories show
# MNT and CDROM, or two fresh temporary folders that are removed afterwards.
# COMMAND, when given, runs the interpreter (valgrind and its options, say).
# A libjov.so built with a sanitizer gets its runtime preloaded, as a plain
# tclsh needs; --preload adds a library of its own to the preloaded ones.
#
# The one way the suite is run: by CTest, by every stage of .ci/run and by
# the read-only check.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
usage() {
  echo "usage: tests/tcl/run.sh [--fixtures MNT CDROM] [--preload LIB] [--script FILE] BUILD [-- COMMAND...]" >&2
  exit 2
}

mnt= cdrom= preload=() script=$here/all.tcl
while [ $# -gt 0 ]; do
  case $1 in
    --fixtures) [ $# -ge 3 ] || usage; mnt=$2 cdrom=$3; shift 3 ;;
    --preload) [ $# -ge 2 ] || usage; preload+=("$2"); shift 2 ;;
    --script) [ $# -ge 2 ] || usage; script=$2; shift 2 ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || usage
build=$(realpath -e "$1")
shift
if [ $# -gt 0 ]; then
  [ "$1" = "--" ] || usage
  shift
fi
tclsh=${TCLSH:-$(command -v tclsh8.6 || command -v tclsh)}

if [ -z "$mnt" ]; then
  fx=$(mktemp -d /tmp/jov-tcl.XXXXXX)
  trap 'rm -rf "$fx"' EXIT
  mnt=$fx/mnt cdrom=$fx/cdrom
  mkdir -p "$mnt" "$cdrom"
fi

# A sanitizer's runtime must come first in a process that was not built with
# it. AddressSanitizer's catches C++ exceptions only when the C++ library is
# there when it starts, and a plain tclsh loads that only with libjov.so.
imports=$(nm -D --undefined-only "$build/libjov.so")
runtime() { ${CXX:-g++} -print-file-name="$1"; }
if grep -q __asan_init <<<"$imports"; then
  preload=("$(runtime libasan.so)" "$(runtime libstdc++.so)" "${preload[@]}")
elif grep -q __tsan_init <<<"$imports"; then
  preload=("$(runtime libtsan.so)" "${preload[@]}")
fi

environment=(TCLLIBPATH="$build" JOVMKDB="$build/jovmkdb" JOVGEN="$build/jovgen")
if [ ${#preload[@]} -gt 0 ]; then
  environment+=(LD_PRELOAD="$(IFS=:; echo "${preload[*]}")")
fi
status=0
"$here/../with-callbook" "$mnt" "$cdrom" -- env "${environment[@]}" "$@" "$tclsh" "$script" || status=$?
exit $status
