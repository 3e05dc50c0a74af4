#!/bin/sh
# wine-run.sh PREFIX WINE64 PROGRAM [ARGUMENT...]: runs a Windows program under Wine, in the Wine
# prefix (the folder of Wine's own C: drive and settings) PREFIX, made on first use.
#
# Wine's background services outlive the program that starts them and keep its standard output
# open, so a test runner that waits for the end of that output would wait for them. They are
# started here first, once, with nothing of the caller's open, and the server then stays up for
# 30 s after the last program ends.
#
# Debian's Wine comes without its preloader, so nothing holds the addresses Wine must map at
# fixed places before the kernel lays out the process: the runner's heap starts anywhere in the
# gigabyte above it, and now and then it covers the page Wine maps at 0x7ffe0000 (in about one
# run of the Windows suite in 15 here). That program dies before it runs ("failed to map the
# shared user data", unseen under WINEDEBUG=-all), or the CreateProcess that started it fails
# with error 1359. Every program is therefore run without the random layout (setarch -R), which
# its children keep; where that is not allowed (some containers), as before.
set -eu
WINEPREFIX=$1
wine64=$2
shift 2
export WINEPREFIX
export WINEDEBUG=-all
wineserver=$(dirname "$wine64")/wineserver
mkdir -p "$WINEPREFIX"
norandom=
if setarch "$(uname -m)" -R true 2>/dev/null; then
  norandom="setarch $(uname -m) -R"
fi
(
  flock 9
  if "$wineserver" -p30 </dev/null >/dev/null 2>&1 9>&-; then
    $norandom "$wine64" cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$WINEPREFIX/.starting"
exec $norandom "$wine64" "$@"
