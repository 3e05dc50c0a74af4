#!/bin/sh
# linux-names.sh [FOLDER]: finds, in the C++ sources under FOLDER (src/ by default), every name
# that only Linux (or glibc) has and that stands outside a check of that very name (#ifdef NAME,
# #if defined(NAME)), so that the POSIX platform builds on macOS and the BSDs as it stands. Prints
# each such place and fails if there is one.
set -eu
folder=${1:-$(dirname "$0")/../../src}
names='pipe2 ppoll O_PATH O_TMPFILE TEMP_FAILURE_RETRY strerror_r SIGPWR SIGSTKFLT SIGPOLL
SIGRTMIN SIGRTMAX IUTF8 ECHOCTL epoll_create epoll_wait inotify_init signalfd eventfd
memfd_create renameat2 statx getrandom accept4 dup3 syscall prctl gettid mempcpy strchrnul
secure_getenv program_invocation_name F_SETPIPE_SZ __linux__ __GLIBC__ _GNU_SOURCE'
status=0
for file in $(find "$folder" -name '*.cpp' -o -name '*.hpp' | sort); do
  awk -v names="$names" -v file="$file" '
    BEGIN { n = split(names, list, /[ \n]+/) }
    # The conditions of the #if blocks the line stands in.
    /^[ \t]*#[ \t]*if/ { depth++; condition[depth] = $0; next }
    /^[ \t]*#[ \t]*(elif|else)/ { condition[depth] = condition[depth] " " $0; next }
    /^[ \t]*#[ \t]*endif/ { depth--; next }
    {
      code = $0
      sub(/\/\/.*/, "", code)  # what a comment says is no use of the name
      for (i = 1; i <= n; i++) {
        if (code !~ ("(^|[^A-Za-z0-9_])" list[i] "([^A-Za-z0-9_]|$)")) continue
        guarded = 0
        for (d = 1; d <= depth; d++) {
          if (condition[d] ~ ("(^|[^A-Za-z0-9_])" list[i] "([^A-Za-z0-9_]|$)")) guarded = 1
        }
        if (!guarded) { printf "%s:%d: %s outside a check of itself\n", file, NR, list[i]; found = 1 }
      }
    }
    END { exit found }
  ' "$file" || status=1
done
[ "$status" = 0 ] && echo "linux-names: every Linux-only name in $folder stands behind a check of itself"
exit "$status"
