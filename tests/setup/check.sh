#!/bin/bash
# tests/setup/check.sh SOURCE_DIR
#
# The package check of setup/check-packages.sh run against fakes of
# dpkg-query, apt-get, sudo and id (no package is touched), and the recovery
# of `make configure` from a configure that failed.
set -u
src=$1
script=$src/setup/check-packages.sh
work=$(mktemp -d /tmp/jov-setup-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# --- Fakes -------------------------------------------------------------------
# $work/state/installed lists the installed packages, $work/state/log each
# call of apt-get and sudo; FAKE_UID is what id -u prints, FAKE_APT_FAIL makes
# apt-get install fail.
fakes=$work/fakes
mkdir -p "$fakes/with-sudo" "$fakes/without-sudo"
for dir in "$fakes/with-sudo" "$fakes/without-sudo"; do
  cat >"$dir/dpkg-query" <<'FAKE'
#!/bin/bash
declare -A have=()
while read -r p; do have[$p]=1; done <"$FAKE_STATE/installed"
status=0
for arg; do
  case $arg in -*) continue ;; esac
  if [ -n "${have[$arg]:-}" ]; then echo "$arg installed"; else echo "dpkg-query: no packages found matching $arg" >&2; status=1; fi
done
exit $status
FAKE
  cat >"$dir/apt-get" <<'FAKE'
#!/bin/bash
echo "apt-get $* (DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-})" >>"$FAKE_STATE/log"
[ "$1" = install ] || exit 0
[ -z "${FAKE_APT_FAIL:-}" ] || exit 100
for arg; do
  case $arg in install | -*) ;; *) echo "$arg" >>"$FAKE_STATE/installed" ;; esac
done
FAKE
  cat >"$dir/id" <<'FAKE'
#!/bin/bash
echo "$FAKE_UID"
FAKE
done
cat >"$fakes/with-sudo/sudo" <<'FAKE'
#!/bin/bash
echo "sudo $*" >>"$FAKE_STATE/log"
exec "$@"
FAKE
chmod +x "$fakes"/*/*

# run CASE FAKES UID INSTALLED LIST [ENV...]: runs the check with PATH holding
# only the fakes; its output goes to $work/CASE.out, its status to $status.
run() {
  local name=$1 dir=$2 uid=$3 installed=$4 list=$5
  shift 5
  local state=$work/$name
  mkdir -p "$state"
  : >"$state/installed"
  [ -z "$installed" ] || printf '%s\n' $installed >"$state/installed"
  : >"$state/log"
  env -i PATH="$fakes/$dir" FAKE_STATE="$state" FAKE_UID="$uid" JOV_PACKAGE_LIST="$list" "$@" \
    /bin/bash "$script" build test >"$work/$name.out" 2>&1
  status=$?
  log=$(<"$state/log")
  now=$(<"$state/installed")
}

list=$work/packages.txt
cat >"$list" <<'EOF_LIST'
# package  group
cmake      build
libzip-dev build   (the importer)
tdom       test

libbench   bench
EOF_LIST

run nothing-missing without-sudo 1000 "cmake libzip-dev tdom" "$list"
[ $status = 0 ] && [ -z "$log" ] && [ ! -s "$work/nothing-missing.out" ] ||
  fail "nothing missing: status $status, apt-get log '$log', output: $(<"$work/nothing-missing.out")"

run as-root without-sudo 0 "cmake" "$list"
[ $status = 0 ] || fail "as root: status $status: $(<"$work/as-root.out")"
grep -q 'missing: libzip-dev tdom$' "$work/as-root.out" || fail "as root: the missing packages are not named: $(<"$work/as-root.out")"
[ "$log" = "apt-get update -q (DEBIAN_FRONTEND=noninteractive)
apt-get install -y -q libzip-dev tdom (DEBIAN_FRONTEND=noninteractive)" ] ||
  fail "as root: apt-get called as '$log'"

run through-sudo with-sudo 1000 "tdom" "$list"
[ $status = 0 ] || fail "through sudo: status $status: $(<"$work/through-sudo.out")"
[ "$log" = "sudo apt-get update -q
apt-get update -q (DEBIAN_FRONTEND=noninteractive)
sudo apt-get install -y -q cmake libzip-dev
apt-get install -y -q cmake libzip-dev (DEBIAN_FRONTEND=noninteractive)" ] ||
  fail "through sudo: calls were '$log'"

run no-sudo without-sudo 1000 "cmake" "$list"
[ $status = 1 ] && [ -z "$log" ] || fail "neither root nor sudo: status $status, calls '$log'"
grep -qx '  sudo apt-get install -y -q libzip-dev tdom' "$work/no-sudo.out" ||
  fail "neither root nor sudo: the line to run is not printed: $(<"$work/no-sudo.out")"

run install-fails without-sudo 0 "" "$list" FAKE_APT_FAIL=1
[ $status = 1 ] || fail "apt-get failing: status $status"
grep -q 'apt-get install failed' "$work/install-fails.out" &&
  grep -qx '  apt-get install -y -q cmake libzip-dev tdom' "$work/install-fails.out" ||
  fail "apt-get failing: $(<"$work/install-fails.out")"

mkdir -p "$fakes/no-dpkg"
cp "$fakes/without-sudo/id" "$fakes/without-sudo/apt-get" "$fakes/no-dpkg/"
run no-dpkg no-dpkg 0 "" "$list"
[ $status = 0 ] && [ -z "$log" ] || fail "without dpkg-query: status $status, calls '$log'"

# The project's own list: every package of the build and test groups is named
# and installed on a machine that has none of them, and none of the bench's or the
# fuzz build's.
run project-list without-sudo 0 "" "$src/setup/packages.txt"
expected=$(while read -r p g _; do
  case $p in '' | '#'*) continue ;; esac
  case $g in build | test) echo "$p" ;; bench | fuzz) ;; *) echo "unknown group $g of $p" ;; esac
done <"$src/setup/packages.txt")
[ $status = 0 ] && [ "$now" = "$expected" ] ||
  fail "the project's list: status $status, installed: $(echo $now) (expected $(echo $expected))"
for p in cmake g++ tcl8.6-dev libzip-dev libgtest-dev valgrind hamradio-files tcllib tdom libxml2-utils curl; do
  grep -qx -- "$p" <<<"$now" || fail "the project's list does not hold $p"
done

# --- A configure that fails ----------------------------------------------------
# libzip hidden from CMake, as on a machine without it: make configure fails,
# and the next make configure, with libzip back, succeeds.
build=$work/build
make -s -C "$src" configure BUILD="$build" CMAKE_FLAGS=-DCMAKE_IGNORE_PATH=/usr/include \
  >"$work/configure1.out" 2>&1 && fail "configure without libzip succeeded"
grep -q 'libzip not found' "$work/configure1.out" || fail "configure without libzip: $(<"$work/configure1.out")"
if make -s -C "$src" configure BUILD="$build" >"$work/configure2.out" 2>&1; then
  [ -f "$build/Makefile" ] || fail "the second configure made no build system"
else
  fail "the configure after a failed one: $(tail -5 "$work/configure2.out")"
fi

if [ $failures -gt 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "set-up checks passed"
