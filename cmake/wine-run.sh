#!/bin/sh
# wine-run.sh PREFIX WINE64 PROGRAM [ARGUMENT...]: runs a Windows program under Wine, in the Wine
# prefix (the folder of Wine's own C: drive and settings) PREFIX, made on first use.
#
# Wine's background services outlive the program that starts them and keep its standard output
# open, so a test runner that waits for the end of that output would wait for them. They are
# started here first, once, with nothing of the caller's open, and the server then stays up for
# 30 s after the last program ends.
set -eu
WINEPREFIX=$1
wine64=$2
shift 2
export WINEPREFIX
export WINEDEBUG=-all
wineserver=$(dirname "$wine64")/wineserver
mkdir -p "$WINEPREFIX"
(
  flock 9
  if "$wineserver" -p30 </dev/null >/dev/null 2>&1 9>&-; then
    "$wine64" cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$WINEPREFIX/.starting"
exec "$wine64" "$@"
