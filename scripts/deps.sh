#!/usr/bin/env bash
# Installs the Debian packages a task needs, when any is missing:
#   deps.sh run      building and running the programs
#   deps.sh package  that, and making the Debian package
#   deps.sh          (test) everything the tests and the fuzzers need
set -euo pipefail
run=(cmake g++ make libncurses-dev)
package=("${run[@]}" dpkg-dev file)
test=("${package[@]}" libgtest-dev libgmock-dev clang clang-format clang-tidy libclang-rt-14-dev tmux
      python3 python3-pyte mandoc groff-base man-db)
case "${1:-test}" in
  run) pkgs=("${run[@]}") ;;
  package) pkgs=("${package[@]}") ;;
  test) pkgs=("${test[@]}") ;;
  *) echo "usage: deps.sh [run|package|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
