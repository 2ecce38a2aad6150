#!/bin/bash
# setup/check-packages.sh [GROUP...]   (default: build test)
#
# Checks that every Debian package of setup/packages.txt in the groups asked
# for is installed, and installs those that are not with apt-get: directly
# when run as root, through sudo when it is there. Otherwise, or when the
# installation fails, prints the one apt-get line to run and exits 1.
#
# Only shell built-ins and four outside commands are used (dpkg-query,
# apt-get, sudo, id), each looked up on PATH, so that a test can put fakes of
# them there.
set -u
here=${BASH_SOURCE[0]%/*}
[ "$here" = "${BASH_SOURCE[0]}" ] && here=.
list=${JOV_PACKAGE_LIST:-$here/packages.txt}
say() { echo "jov set-up: $*" >&2; }

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(build test)

wanted=()
while read -r package group _; do
  case $package in '' | '#'*) continue ;; esac
  for g in "${groups[@]}"; do
    if [ "$g" = "$group" ]; then
      wanted+=("$package")
      break
    fi
  done
done <"$list" || {
  say "cannot read $list"
  exit 1
}
[ ${#wanted[@]} -gt 0 ] || exit 0

# The wanted packages that dpkg does not list as installed.
missing_packages() {
  local -A installed=()
  local name state
  while read -r name state; do
    [ "$state" = installed ] && installed[$name]=1
  done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${wanted[@]}" 2>/dev/null)
  missing=()
  for name in "${wanted[@]}"; do
    [ -n "${installed[$name]:-}" ] || missing+=("$name")
  done
}

if ! command -v dpkg-query >/dev/null; then
  say "not a Debian machine (no dpkg-query): make sure these are installed: ${wanted[*]}"
  exit 0
fi
missing_packages
[ ${#missing[@]} -eq 0 ] && exit 0

say "missing: ${missing[*]}"
install=(apt-get install -y -q "${missing[@]}")
by_hand() {
  say "$1; install them with this line, then run the command again:"
  echo "  ${as_root}${install[*]}" >&2
  exit 1
}
uid=$(id -u 2>/dev/null) || uid=
as_root="sudo "
[ "$uid" = 0 ] && as_root=
if [ "$uid" = 0 ]; then
  run=()
elif command -v sudo >/dev/null; then
  run=(sudo)
else
  by_hand "not root, and no sudo"
fi
say "installing with: ${run[*]:+${run[*]} }${install[*]}"
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -q >&2 || by_hand "apt-get update failed"
"${run[@]}" "${install[@]}" >&2 || by_hand "apt-get install failed"
missing_packages
[ ${#missing[@]} -eq 0 ] || by_hand "still missing after apt-get: ${missing[*]}"
say "installed"
