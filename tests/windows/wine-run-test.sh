#!/bin/sh
# wine-run-test.sh WINE_RUN: the Windows tests' runner starts Wine's background services and the
# program itself without the random address layout, which would now and then put the runner's
# heap where Wine maps its own page. Wine and its server are stood in for by scripts that write
# what they were started with and the layout they were given. Skipped where the layout can't be
# fixed (some containers forbid it), as the runner then runs as before.
set -eu
wine_run=$1
machine=$(uname -m)
setarch "$machine" -R true 2>/dev/null || { echo "setarch -R is not allowed here"; exit 77; }

stand_ins=$(mktemp -d)
trap 'rm -rf "$stand_ins"' EXIT
# The server is not yet running: the runner starts it, then the services with `cmd /c exit`.
printf '#!/bin/sh\nexit 0\n' >"$stand_ins/wineserver"
cat >"$stand_ins/wine64" <<'STAND_IN'
#!/bin/sh
echo "$* $(cat /proc/self/personality)" >>"${WINEPREFIX}/started"
STAND_IN
chmod +x "$stand_ins/wineserver" "$stand_ins/wine64"

"$wine_run" "$stand_ins/prefix" "$stand_ins/wine64" game.exe --an-argument

status=0
for program in "cmd /c exit" "game.exe --an-argument"; do
  personality=$(sed -n "s|^$program ||p" "$stand_ins/prefix/started")
  if [ -z "$personality" ]; then
    echo "not started: $program"
    status=1
  elif [ $((0x$personality & 0x0040000)) -eq 0 ]; then
    echo "started with the random layout ($personality): $program"
    status=1
  fi
done
exit $status
