#!/usr/bin/env bash
# tests/install/check.sh SOURCE_DIR BUILD_DIR TCLSH
#
# Installs the build with "make install" into temporary DESTDIR folders, under
# the default prefix and under one that tclsh does not search, and checks what
# a user gets: the package loads with a clean auto_path, jovlookup and jovmkdb
# run from their folder, a CMake program links the engine through
# find_package(jov), and "make uninstall" removes every file again.
# Runs inside tests/with-callbook (JOV_FIXTURE_MNT is the folder shown at
# /mnt/cdrom/callbk/).
set -euo pipefail
src=$1 build=$2 tclsh=$3
tmp=$(mktemp -d /tmp/jov-install.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
unset TCLLIBPATH
status=0
fail() {
  echo "install: $*" >&2
  status=1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
printf '%s\n' \
  'K1ABE ,BAKER,m,ANN,s,19600101,20200101,20300101,1 MAIN ST,SPRINGFIELD,IL,62701,E,,' \
  'W2XY  ,LEE,m,BO,s,19610101,20210101,20310101,2 OAK AVE,ALBANY,NY,12201,G,,' >"$tmp/records.txt"

for prefix in /usr/local /opt/jov; do
  stage=$tmp/stage$(echo "$prefix" | tr / _)
  root=$stage$prefix
  pkg=$root/lib/tcltk/jov$version
  make -s -C "$src" install BUILD="$build" DESTDIR="$stage" PREFIX="$prefix" >"$tmp/log" 2>&1 ||
    { cat "$tmp/log" >&2; fail "make install PREFIX=$prefix failed"; continue; }

  for file in "$pkg/libjov.so" "$pkg/pkgIndex.tcl" "$pkg/jov.tcl" "$root/bin/jovlookup" \
    "$root/bin/jovmkdb" "$root/bin/jovfcc" "$root/bin/jovadif" "$root/include/jovlib.h" \
    "$root/share/man/mann/jov.n" "$root/share/man/man1/jovlookup.1" "$root/share/man/man1/jovmkdb.1" \
    "$root/share/man/man1/jovfcc.1" "$root/share/man/man1/jovadif.1" \
    "$root/bin/jovserve" "$root/lib/jovserve/libjovserve.so" "$root/lib/jovserve/http.tcl" \
    "$root/share/man/man1/jovserve.1" \
    "$root/lib/libjovlib.a" "$root/lib/cmake/jov/jovConfig.cmake"; do
    [ -f "$file" ] || fail "PREFIX=$prefix: ${file#"$stage"} was not installed"
  done
  [ -x "$root/bin/jovlookup" ] || fail "PREFIX=$prefix: jovlookup is not executable"

  # The package alone, from the staged folder, with nothing else on auto_path.
  got=$("$tclsh" <<EOF 2>&1
set auto_path [list $root/lib/tcltk]
puts [package require jov]
puts [file dirname [lindex [lsearch -inline -index 1 [info loaded {}] Jov] 0]]
puts [list [info commands new_JOV] [info procs ::jov::each] [JOV_getJOVvalid [new_JOV nonec]]]
EOF
  ) || true
  want=$(printf '%s\n%s\n%s' "$version" "$pkg" 'new_JOV ::jov::each 0')
  [ "$got" = "$want" ] || fail "PREFIX=$prefix: the staged package gave:"$'\n'"$got"

  # The staged tools on a database that the staged builder makes.
  "$root/bin/jovmkdb" "$tmp/records.txt" "$JOV_FIXTURE_MNT" inst >/dev/null ||
    fail "PREFIX=$prefix: jovmkdb failed"
  got=$("$tclsh" "$root/bin/jovlookup" --db inst --format csv w2xy 2>&1) ||
    fail "PREFIX=$prefix: jovlookup failed"
  [ "$got" = "W2XY,G,20210101,LEE,BO,2 OAK AVE,ALBANY,NY,12201" ] ||
    fail "PREFIX=$prefix: jovlookup gave: $got"

  "$root/bin/jovfcc" --help | grep -q '^usage: jovfcc' || fail "PREFIX=$prefix: jovfcc does not run"
  # The staged jovadif fills a log from the staged database (its default
  # country file is Debian's; a one-entity file stands in for it here).
  printf 'Land: 05: 08: NA: 37.60: 91.87: 5.0: K:\n    K,W;\n' >"$tmp/cty.dat"
  got=$(printf '<CALL:4>W2XY<EOR>' | "$root/bin/jovadif" --db inst --cty "$tmp/cty.dat" \
    --fields NAME,COUNTRY - 2>/dev/null) || fail "PREFIX=$prefix: jovadif failed"
  [ "$got" = "<CALL:4>W2XY<NAME:8>BO LEE s <COUNTRY:4>Land <EOR>" ] ||
    fail "PREFIX=$prefix: jovadif gave: $got"

  # The staged server on the same database, asked once, stopped by SIGTERM.
  "$tclsh" "$root/bin/jovserve" --db inst --listen 127.0.0.1:0 2>"$tmp/serve.log" &
  serve_pid=$!
  port=
  for _ in $(seq 200); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$tmp/serve.log")
    [ -n "$port" ] && break
    sleep 0.05
  done
  got=$("$tclsh" <<EOF 2>&1
package require http
set token [http::geturl http://127.0.0.1:$port/w2xy/json/install]
puts [http::ncode \$token]
puts [regexp {"call":"W2XY"} [http::data \$token]]
EOF
  ) || true
  kill -TERM "$serve_pid" 2>/dev/null
  wait "$serve_pid" || fail "PREFIX=$prefix: jovserve did not stop cleanly: $(cat "$tmp/serve.log")"
  [ "$got" = "$(printf '200\n1')" ] ||
    fail "PREFIX=$prefix: the staged jovserve gave: $got $(cat "$tmp/serve.log")"

  # A program that links the engine through the CMake package.
  cmake -S "$src/tests/install/consumer" -B "$tmp/consumer" -DCMAKE_PREFIX_PATH="$root" \
    >"$tmp/log" 2>&1 && cmake --build "$tmp/consumer" >>"$tmp/log" 2>&1 ||
    { cat "$tmp/log" >&2; fail "PREFIX=$prefix: find_package(jov) and link failed"; }
  got=$("$tmp/consumer/consumer" instc K1ABE 2>&1) || true
  [ "$got" = "K1ABE |SPRINGFIELD" ] || fail "PREFIX=$prefix: the linked program gave: $got"
  rm -rf "$tmp/consumer"

  make -s -C "$src" uninstall BUILD="$build" DESTDIR="$stage" PREFIX="$prefix" >"$tmp/log" 2>&1 ||
    { cat "$tmp/log" >&2; fail "make uninstall PREFIX=$prefix failed"; }
  left=$(find "$stage" \( -type f -o -type l -o -path '*/tcltk/jov*' -o -path '*/cmake/jov' \) -print)
  [ -z "$left" ] || fail "PREFIX=$prefix: make uninstall left:"$'\n'"$left"
done

# Debian's tclsh looks in /usr/local/lib/tcltk without being told.
"$tclsh" <<<'exit [expr {"/usr/local/lib/tcltk" ni $auto_path}]' ||
  fail "tclsh does not search /usr/local/lib/tcltk by default"
exit $status
