#!/bin/bash
# run-in-terminal.sh COMMAND [ARGUMENT...]: runs a command inside a pseudo-terminal made by
# script(1), exits with its status, and prints what it showed as plain text: Wine's console draws
# each character between cursor-hiding sequences and moves the cursor over blanks.
set -euo pipefail
script -qec "$(printf '%q ' "$@")" /dev/null </dev/null |
  sed -u -e 's/\x1b\[1C/ /g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r$//'
