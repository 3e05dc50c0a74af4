#!/bin/bash
# same-as-native.sh NATIVE_GAME OTHER_GAME [RUNNER...]: plays the same long scripted game with the
# game built here and another build of it (the Windows one under Wine, the WebAssembly one under
# Node: RUNNER runs it) through pipes, each in an empty folder, and compares everything they
# wrote, byte for byte: the whole output and the final scores.txt. The games are the test builds
# with a fixed clock (stockgame_fixed_clock), so the prices move the same way in both.
set -euo pipefail
native=$(realpath "$1")
other=$(realpath "$2")
shift 2
runner=()
for word in "$@"; do
  if [ -e "$word" ]; then word=$(realpath "$word"); fi
  runner+=("$word")
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/native" "$work/other"
# A low record, so that saves are accepted; a name of another system's bytes among them.
printf -- '-50000 Caf\xc3\xa9 1\n' | tee "$work/native/scores.txt" >"$work/other/scores.txt"

# 500 days: buys, sells, short sales (a negative quantity bought), loans taken and paid back, tokens that are no answer (each
# costs the rest of its line), numbers too large, saves (a UTF-8 name among them), and passes; the
# welcome pause takes the first x, and the loan is paid back on the first day, so saves can win.
{
  printf 'x\nl p 1010\n'
  for day in $(seq 1 500); do
    case $((day % 12)) in
      0) printf 'b 3 2\n' ;;
      1) printf 's 3 1\n' ;;
      2) printf 'b 2 -4\n' ;;
      3) printf 'l t 300\n' ;;
      4) printf 'l p 200\n' ;;
      5) printf 'b\nx 1\n3\nabc\n1\n' ;;
      6) printf 'b 99\nq\n' ;;
      7) printf 'h Ann\n' ;;
      8) printf 'b 1 99999999999\n2\n' ;;
      9) printf 'h Zo\xc3\xab\n' ;;
      10) printf 'l t 99999\nl p -5\n' ;;
      11) printf 's 12 -3\nb 7 1\n' ;;
    esac
    printf 'p\n'
  done
} >"$work/input"

(cd "$work/native" && "$native" <"$work/input" >../native.txt)
(cd "$work/other" && "${runner[@]}" "$other" <"$work/input" >../other.txt)

failed=0
if ! cmp "$work/native.txt" "$work/other.txt"; then
  diff "$work/native.txt" "$work/other.txt" | head -20 >&2 || true
  echo "same-as-native: $other wrote other output than the native game" >&2
  failed=1
fi
if ! cmp "$work/native/scores.txt" "$work/other/scores.txt"; then
  echo "same-as-native: $other left another scores.txt than the native game" >&2
  failed=1
fi
# The game must have met what the script is meant to reach, or the comparison proves little.
for seen in "Congratulations! You will forever" "bottomed out" "That brings your total owed" \
  "Invalid entry" "Sony:       -"; do
  if ! grep -q "$seen" "$work/native.txt"; then
    echo "same-as-native: the scripted game never showed: $seen" >&2
    failed=1
  fi
done
[ "$failed" = 0 ] || exit 1
echo "same-as-native: $(grep -c '^Today is your' "$work/native.txt") days," \
  "$(wc -c <"$work/native.txt") bytes of output and scores.txt ($(cat "$work/native/scores.txt")) match"
