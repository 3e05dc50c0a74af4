#!/bin/bash
# same-as-native.sh NATIVE_GAME WINDOWS_GAME [WINE_RUNNER...]: plays the same scripted days with
# both games through a pipe, each in an empty folder, and compares the welcome text and the date
# lines, which the random prices don't change. Line ends are compared with CR LF turned into LF.
set -euo pipefail
native=$(realpath "$1")
windows=$(realpath "$2")
shift 2
runner=()
for word in "$@"; do
  if [ -e "$word" ]; then word=$(realpath "$word"); fi
  runner+=("$word")
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/native" "$work/windows"
input='x p
p
b 99 p
'
(cd "$work/native" && printf '%s' "$input" | "$native" >../native.txt)
(cd "$work/windows" && printf '%s' "$input" | "${runner[@]}" "$windows" | tr -d '\r' >../windows.txt)
# The welcome, up to the first day, and every line that says the date.
shown() { sed -n -e '1,/^Today is /p' -e '/^Today is /p' "$1"; }
if ! diff <(shown "$work/native.txt") <(shown "$work/windows.txt"); then
  echo "same-as-native: the Windows game shows another text than the native one" >&2
  exit 1
fi
echo "same-as-native: the welcome and $(grep -c '^Today is ' "$work/native.txt") date lines match"
