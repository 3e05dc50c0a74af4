#!/bin/bash
# quick-start.sh [ARCHIVE]: the README's quick start, pasted as it stands into a shell, as a new
# player on Debian 12 does it: from the source archive ARCHIVE of a release, or one made of the
# committed tree and named as the release's is, with the player's moves on standard input. It must build the game and play two days, and the
# save among the moves must leave the record in the game's folder. Needs root, as the quick start
# says, for its apt-get.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^  VERSION \([0-9.]*\)$/\1/p' "$root/CMakeLists.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ $# -gt 0 ]; then
  cp "$1" "$work/stockgame-$version.tar.gz"
else
  git -C "$root" archive --prefix="stockgame-$version/" -o "$work/stockgame-$version.tar.gz" HEAD
fi

# The quick start is the first code block after its heading.
awk '/^## Quick start$/ { found = 1 } found && /^```/ { fences++; next }
     found && fences == 1 { print } fences == 2 { exit }' "$root/README.md" >"$work/quick-start"
[ -s "$work/quick-start" ] || { echo "quick-start: the README has no quick start" >&2; exit 1; }

cd "$work"
# A share bought at a negative quantity pays its price, so the score beats the empty record.
printf 'b 1 -1 h Ann p\np\n' | bash -euo pipefail quick-start >played.txt
grep -q '^Today is January 3rd, 2005$' played.txt ||
  { echo "quick-start: the game did not reach day 3" >&2; exit 1; }
grep -Eq '^[0-9]+ Ann 1$' "stockgame-$version/scores.txt" ||
  { echo "quick-start: the save left no record in the game's folder" >&2; exit 1; }
echo "quick-start: the README's quick start builds stockgame $version and plays it"
