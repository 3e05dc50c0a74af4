#!/bin/bash
# in-empty-root.sh [EMULATOR] PROGRAM: runs PROGRAM in a root folder that holds nothing but it
# (and EMULATOR, a static qemu-user, to run it with), as the root's only inhabitant: no library,
# no /dev, no /proc. Standard input and output pass through; a scores.txt in the folder this
# starts in goes into the root's folder with it, and comes back after. Needs root, or user
# namespaces to stand in for it.
set -euo pipefail
emulator=
if [ $# = 2 ]; then
  emulator=$(realpath "$1")
  shift
fi
program=$(realpath "$1")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cp "$program" "$root/game"
command=(/game)
if [ -n "$emulator" ]; then
  cp "$emulator" "$root/emulator"
  command=(/emulator /game)
fi
[ ! -e scores.txt ] || cp scores.txt "$root/"
as_root=()
[ "$(id -u)" = 0 ] || as_root=(unshare --map-root-user)
status=0
"${as_root[@]}" chroot "$root" "${command[@]}" || status=$?
[ ! -e "$root/scores.txt" ] || cp "$root/scores.txt" .
exit "$status"
