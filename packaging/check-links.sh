#!/bin/bash
# check-links.sh FOLDER...: every relative link of every page under each FOLDER (Markdown pages,
# compressed or not, and the .txt names the zip gives them) leads to a file that is there, as a
# player who follows it from the installed README finds it.
set -euo pipefail
broken=0
checked=0
for folder in "$@"; do
  while IFS= read -r -d '' page; do
    case $page in
      *.gz) text=$(zcat "$page") ;;
      *) text=$(cat "$page") ;;
    esac
    here=$(dirname "$page")
    # Markdown links: ](target), skipping web addresses and anchors within the page.
    while IFS= read -r target; do
      target=${target%%#*}
      [ -n "$target" ] || continue
      checked=$((checked + 1))
      if [ ! -e "$here/$target" ]; then
        echo "check-links: ${page#"$folder"/} links to $target, which is not there" >&2
        broken=1
      fi
    done < <(grep -oE '\]\([^):]+\)' <<<"$text" | sed 's/^](//; s/)$//')
  done < <(find "$folder" \( -name '*.md' -o -name '*.md.gz' -o -name '*.txt' \) -print0)
done
[ $broken -eq 0 ] || exit 1
echo "check-links: $checked links in $* lead to files that are there"
