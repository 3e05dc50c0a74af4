#!/bin/sh
# Processor time that the game (the binary given) uses while it waits at its first pause for
# SECONDS seconds (5 unless given), in clock ticks of the kernel (utime + stime from /proc). It
# runs the game in a detached tmux session, which gives it a terminal.
set -eu
game=$(realpath "$1")
seconds=${2:-5}
folder=$(mktemp -d)
session=stockgame-pause-$$
trap 'tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$folder"' EXIT
tmux new-session -d -s "$session" -c "$folder" "$game"
sleep 1
pid=$(tmux list-panes -t "$session" -F '#{pane_pid}')
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
echo "processor time during a ${seconds} s pause: $((after - before)) ticks"
