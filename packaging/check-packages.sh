#!/bin/bash
# check-packages.sh DEB ZIP SOURCE_BUILD [WINE_RUNNER...]: checks what a player installs.
#
# - The manual page renders without a warning (mandoc's lint, and man's own).
# - lintian finds no error and no warning in the Debian package.
# - The package, unpacked into a scratch root, answers --version and --help, and plays a short
#   scripted game from another folder, keeping its record there.
# - `cmake --install` of SOURCE_BUILD (a build with the default layout) puts the game, the manual
#   page, the README, the licence and the changelog where a user looks for them.
# - The zip holds stockgame.exe, README.txt, LICENSE.txt and CHANGELOG.txt in one folder; with a
#   WINE_RUNNER (a command that runs a Windows program, run from the folder this script starts
#   in), its game answers --version too.
# - In each, the installed README's links, and its pages', lead to files that are there.
set -euo pipefail
links=$(realpath "$(dirname "$0")/check-links.sh")
deb=$(realpath "$1")
zip=$(realpath "$2")
source_build=$(realpath "$3")
shift 3
runner=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "check-packages: $*" >&2
  exit 1
}

version=$(dpkg-deb --field "$deb" Version)

# The manual page, as the package has it.
dpkg-deb -x "$deb" "$work/root"
page=$work/root/usr/share/man/man6/stockgame.6.gz
[ -f "$page" ] || fail "the package has no usr/share/man/man6/stockgame.6.gz"
zcat "$page" >"$work/stockgame.6"
lint=$(mandoc -T lint -W style "$work/stockgame.6" 2>&1) || true
[ -z "$lint" ] || fail "mandoc finds fault with the manual page:"$'\n'"$lint"
warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || true
[ -z "$warnings" ] || fail "man warns about the manual page:"$'\n'"$warnings"
echo "check-packages: the manual page renders without a warning"

# Errors and warnings fail; the informational tags are listed.
lintian --fail-on error,warning "$deb" ||
  fail "lintian finds errors or warnings in $deb"
echo "check-packages: lintian finds no error or warning"

docs=$work/root/usr/share/doc/stockgame
for file in README.md.gz CHANGELOG.md.gz changelog.gz copyright doc/saves.md.gz; do
  [ -f "$docs/$file" ] || fail "the package has no usr/share/doc/stockgame/$file"
done
zcat "$docs/CHANGELOG.md.gz" | cmp -s - "$(dirname "$links")/../CHANGELOG.md" ||
  fail "the package's CHANGELOG.md.gz is not the project's changelog"
"$links" "$docs" || fail "the package's README has links that lead nowhere"

# The installed game, from a folder of its own.
game=$work/root/usr/games/stockgame
mkdir "$work/elsewhere"
cd "$work/elsewhere"
answer=$("$game" --version) || fail "--version exits with $?"
[ "$answer" = "stockgame $version" ] || fail "--version says '$answer', not 'stockgame $version'"
for option in -h --help; do
  usage=$("$game" "$option") || fail "$option exits with $?"
  [[ $usage == "Usage: stockgame "* ]] || fail "$option says: $usage"
done
# A share bought at a negative quantity pays its price, so the score beats the empty record.
played=$(printf 'b 1 -1 h Ann p\np\n' | "$game") || fail "the scripted game exits with $?"
grep -q '^Today is January 3rd, 2005$' <<<"$played" || fail "the scripted game did not reach day 3"
grep -Eq '^[0-9]+[[:space:]]+Ann[[:space:]]+1[[:space:]]*$' scores.txt ||
  fail "the scripted game left no record in the folder it ran in"
cd - >/dev/null
echo "check-packages: the installed stockgame $version plays from another folder"

# The source install, in the default layout.
DESTDIR=$work/source cmake --install "$source_build" >/dev/null
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$source_build/CMakeCache.txt")
for file in bin/stockgame share/man/man6/stockgame.6 share/doc/stockgame/README.md \
  share/doc/stockgame/LICENSE share/doc/stockgame/CHANGELOG.md share/doc/stockgame/doc/saves.md; do
  [ -f "$work/source$prefix/$file" ] || fail "cmake --install puts no $prefix/$file"
done
"$links" "$work/source$prefix/share/doc/stockgame" ||
  fail "the installed README has links that lead nowhere"
echo "check-packages: cmake --install puts the game, its page, the README, the licence and the changelog under $prefix"

# The Windows zip.
listing=$(cmake -E tar tf "$zip")
top=$(basename "$zip" .zip)
for file in stockgame.exe README.txt LICENSE.txt CHANGELOG.txt doc/windows.md; do
  grep -qx "$top/$file" <<<"$listing" || fail "the zip has no $top/$file"
done
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip")
"$links" "$work/zip/$top" || fail "the zip's README has links that lead nowhere"
if [ ${#runner[@]} -gt 0 ]; then
  answer=$("${runner[@]}" "$work/zip/$top/stockgame.exe" --version | tr -d '\r')
  [ "$answer" = "stockgame $version" ] || fail "the zip's game says '$answer' to --version"
fi
echo "check-packages: the zip holds stockgame.exe, README.txt, LICENSE.txt, CHANGELOG.txt and the doc pages"
