#!/usr/bin/env bash
# tests/doc/check.sh VERSION MANUAL...
#
# Every manual page carries the package's version on its .TH line and renders
# without a single warning from groff.
set -euo pipefail
version=$1
shift
status=0
for manual in "$@"; do
  th=$(awk '$1 == ".TH" {print $4; exit}' "$manual")
  if [ "$th" != "$version" ]; then
    echo "manual: $manual gives version '$th' on its .TH line; the package is $version" >&2
    status=1
  fi
  for device in ascii utf8; do
    warnings=$(groff -man -ww -z -T"$device" "$manual" 2>&1)
    if [ -n "$warnings" ]; then
      echo "manual: $manual: groff -T$device warns:" >&2
      echo "$warnings" >&2
      status=1
    fi
  done
done
exit $status
