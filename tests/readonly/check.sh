#!/usr/bin/env bash
# tests/readonly/check.sh LIBJOV SHIM TCLSH MNT_DIR CDROM_DIR
#
# The read-only promise:
#  1. libjov.so imports no C library function that writes, creates, renames or
#     removes a file, or opens one other than through open (whose flags the
#     shim checks at every call) and fdopen of what open gave; it maps files
#     only through mmap, whose protection and sharing the shim checks at every
#     call on a watched file;
#  2. the whole Tcl suite, then tests/readonly/exercise.test, run with the
#     fixture folders mounted read-only and the open shim preloaded: every
#     open under the fixed directories is for reading only, and no file held
#     open by the library changes between its open and its close;
#  3. exercise.test checks that no database file changed at all.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib=$1 shim=$2 tclsh=$3 mnt=$4 cdrom=$5
log=$(mktemp /tmp/jov-readonly.XXXXXX)
trap 'rm -f "$log"' EXIT
status=0

# 1. What the library could call.
forbidden='^(fwrite|fputs|fputc|putc|puts|putchar|fprintf|vfprintf|printf|vprintf|dprintf|write|writev|pwrite|pwrite64|pwritev|ftruncate|ftruncate64|truncate|truncate64|rename|renameat|renameat2|unlink|unlinkat|remove|mkdir|mkdirat|rmdir|creat|creat64|open64|openat|openat64|fopen|fopen64|freopen|freopen64|tmpfile|tmpfile64|mkstemp|mkostemp|chmod|fchmod|chown|fchown|link|linkat|symlink|symlinkat|utime|utimes|futimes|utimensat|fsync|fdatasync|sync_file_range)$'
imports=$(nm -D --undefined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | sort -u)
bad=$(echo "$imports" | grep -E "$forbidden" || true)
if [ -n "$bad" ]; then
  echo "readonly: libjov.so imports functions that can write files:" $bad >&2
  status=1
fi
echo "$imports" | grep -qx open || { echo "readonly: libjov.so does not import open?" >&2; status=1; }

# grep reads all of nm's output: with -q it could stop early, and nm's broken pipe
# would fail the pipeline.
if nm -D --undefined-only "$lib" | grep __asan_init >/dev/null; then
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
fi

# 2 and 3.
run() {
  JOV_OPEN_LOG="$log" TCLSH="$tclsh" "$here/../tcl/run.sh" --fixtures "$mnt" "$cdrom" \
    --preload "$shim" "$@" "$(dirname "$lib")"
}
run || { echo "readonly: the Tcl suite failed under the shim" >&2; status=1; }
out=$(run --script "$here/exercise.test" 2>&1) || status=1
echo "$out"
echo "$out" | grep -q "Failed	0" || { echo "readonly: exercise.test failed" >&2; status=1; }

opens=$(grep -c '^OPEN ' "$log" || true)
if grep -E '^(WRITABLE|CHANGED) ' "$log" >&2; then
  echo "readonly: the lines above are opens that could write, or files that changed" >&2
  status=1
fi
if [ "$opens" -eq 0 ]; then
  echo "readonly: the shim saw no open under the fixed directories" >&2
  status=1
fi
echo "readonly: $opens read-only opens under the fixed directories; modes:" \
  $(awk '$1 == "OPEN" {print $2}' "$log" | sort | uniq -c | tr '\n' ' ')
exit $status
