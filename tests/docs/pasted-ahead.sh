#!/bin/bash
# pasted-ahead.sh README: every command block of the README (its ```sh blocks) survives being
# pasted whole into an interactive shell in a terminal, as root and with sudo put before each
# apt-get, as the README allows: what the block holds is never read as sudo's password, and every
# command of the block runs, in order. A paste reaches the shell as keys typed ahead: a line that
# a command reads while it runs (sudo asking for a password, a game waiting for its moves) is a
# line of the block lost. So each block must be one command (its lines joined by &&), or steps
# none of which reads the terminal.
#
# The shell is bash in a pseudo-terminal (util-linux's script); the block's commands are stood in
# for by functions and files that note their names, and sudo by a function that, as sudo does,
# reads a password from the terminal and then runs the command.
set -euo pipefail
readme=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk -v out="$work/block" '/^```sh$/ { n++; inside = 1; next } /^```/ { inside = 0; next }
     inside { print > (out n) }' "$readme"
compgen -G "$work/block*" >/dev/null || { echo "pasted-ahead: $readme has no command block" >&2; exit 1; }

# The names of a block's commands in the order they run: a command a part between && and line
# ends, its variable settings and sudo before its name left out; cd runs for real and is not
# counted.
commands() {
  awk '{ printf "%s%s", $0, (/&& *$/ ? " " : "\n") }' "$1" | sed 's/&&/\n/g' |
    sed -E 's/^ *//; s/^([A-Za-z_]+=[^ ]* +)*//; s/^sudo +//' | awk '$1 != "cd" && NF { print $1 }'
}

failed=0
for block in "$work"/block*; do
  for form in root sudo; do
    dir=$work/$(basename "$block")-$form
    mkdir -p "$dir"
    log=$dir/log
    : >"$log"
    if [ "$form" = sudo ]; then
      sed 's/\bapt-get /sudo apt-get /g' "$block" >"$dir/pasted"
    else
      cp "$block" "$dir/pasted"
    fi
    expected=$(commands "$dir/pasted")
    # The folders the block goes to (cd), made beforehand; a command named by a path stands in
    # each, and where the paste begins.
    folders=$(grep -oE '\bcd [^ &;]+' "$dir/pasted" | sed "s|^cd |$dir/|" || true)
    for name in $(grep / <<<"$expected" || true); do
      for folder in "$dir" $folders; do
        mkdir -p "$folder/$(dirname "$name")"
        printf '#!/bin/sh\necho %s >>%s\n' "$name" "$log" >"$folder/$name"
        chmod +x "$folder/$name"
      done
    done
    for folder in $folders; do
      mkdir -p "$folder"
    done
    {
      echo "PS1='$ '"
      echo "sudo() { local password; if read -rs -t 1 password; then echo \"sudo read: \$password\" >>$log; fi; \"\$@\"; }"
      for name in $(grep -v / <<<"$expected" | sort -u); do
        echo "$name() { echo $name >>$log; }"
      done
    } >"$dir/rc"
    count=$(wc -l <<<"$expected")
    (
      cd "$dir"
      {
        cat pasted
        for _ in $(seq 100); do
          [ "$(wc -l <"$log")" -ge "$count" ] && break
          sleep 0.1
        done
        sleep 1.5  # time for sudo to read what was typed ahead, had anything been
        echo exit
      } | script -q -c "bash --noprofile --rcfile rc -i" /dev/null >/dev/null 2>&1 || true
    )
    ran=$(cat "$log")
    if [ "$ran" != "$expected" ]; then
      echo "pasted-ahead: the block $(basename "$block") of $readme, pasted as $form:" >&2
      sed 's/^/  | /' "$dir/pasted" >&2
      echo "  ran:" >&2
      sed 's/^/    /' "$log" >&2
      echo "  instead of:" >&2
      sed 's/^/    /' <<<"$expected" >&2
      failed=1
    fi
  done
done
[ $failed -eq 0 ] || exit 1
echo "pasted-ahead: every command block of $readme survives being pasted whole, as root and with sudo"
