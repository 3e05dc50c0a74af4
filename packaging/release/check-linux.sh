#!/bin/bash
# check-linux.sh DIST VERSION NATIVE_FIXED_CLOCK: checks the static Linux games of a release as
# a player gets them, from their archives in DIST:
#
# - each archive holds the game, its manual page, the README with the pages it links to (each
#   link leading to a file that is there), the licence and the changelog;
# - `file` says the game is statically linked, and the x86_64 one is at most 2.5 MB;
# - each plays a scripted game and saves, in a root that holds nothing but it (the aarch64 one
#   under qemu-aarch64, the only other file there);
# - the same presets' games with a fixed clock play the same 500 days as NATIVE_FIXED_CLOCK (the
#   game built here, linked as usual), to the byte, each in such a root.
set -euo pipefail
dist=$(realpath "$1")
version=$2
native=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "check-linux: $*" >&2
  exit 1
}

qemu=$(command -v qemu-aarch64-static || command -v qemu-aarch64) || fail "no qemu-aarch64-static"
for arch in x86_64 aarch64; do
  name=stockgame-$version-linux-$arch
  tar -xzf "$dist/$name.tar.gz" -C "$work"
  listing=$(cd "$work/$name" && ls | sort | tr '\n' ' ')
  [ "$listing" = "CHANGELOG.md LICENSE README.md doc stockgame stockgame.6 " ] ||
    fail "$name.tar.gz holds: $listing"
  "$source/packaging/check-links.sh" "$work/$name" || fail "$name.tar.gz: its README's links lead nowhere"
  description=$(file -b "$work/$name/stockgame")
  [[ "$description" == *"statically linked"* ]] || fail "$name: the game is not static: $description"
  emulator=()
  if [ "$arch" = aarch64 ]; then
    [[ "$description" == *"ARM aarch64"* ]] || fail "$name: the game is not for aarch64: $description"
    emulator=("$qemu")
  else
    size=$(stat -c %s "$work/$name/stockgame")
    [ "$size" -le 2500000 ] || fail "$name: the game is $size bytes, more than 2.5 MB"
    echo "check-linux: the static x86_64 game is $size bytes"
  fi

  mkdir "$work/$arch-play"
  (cd "$work/$arch-play" &&
    printf 'b 1 -1 h Ann p\np\n' | "$here/in-empty-root.sh" "${emulator[@]}" "$work/$name/stockgame" \
      >played.txt)
  grep -q '^Today is January 3rd, 2005$' "$work/$arch-play/played.txt" ||
    fail "$name: the game did not reach day 3 in an empty root"
  grep -Eq '^[0-9]+ Ann 1$' "$work/$arch-play/scores.txt" ||
    fail "$name: the save left no record in an empty root"
  echo "check-linux: $name plays and saves in a root with nothing else"

  "$source/tests/same-as-native.sh" "$native" "$source/build/linux-$arch/tests/stockgame_fixed_clock" \
    "$here/in-empty-root.sh" "${emulator[@]}"
done
