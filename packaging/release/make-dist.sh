#!/bin/bash
# make-dist.sh VERSION DIST: makes every file of a release, each with the version in its name,
# and gathers them in DIST with a SHA256SUMS beside them. Each file comes from the preset that
# makes it, run from the source folder (this script's grandparent), which must be a git checkout:
#
#   stockgame-V.tar.gz                    the source: `git archive` of the tag vV, or of HEAD
#   stockgame_V_amd64.deb                 the Debian package (preset package)
#   stockgame-V-win64.zip                 the Windows game (preset windows-package)
#   stockgame-V-linux-x86_64.tar.gz       the game linked statically, for any Linux of that
#   stockgame-V-linux-aarch64.tar.gz        architecture, with its manual page, README (and the
#                                           doc/ pages it links to), licence and changelog
#                                           (presets linux-x86_64, linux-aarch64)
#   stockgame-V.html                      the web game in one file, to open from disk
#   stockgame-V-web.zip                   the page for a static host (both: preset web)
set -euo pipefail
version=$1
dist=$2
cd "$(dirname "$0")/../.."

for preset in linux-x86_64 linux-aarch64 web; do
  cmake --preset "$preset" >/dev/null
done
cmake --build --preset linux-x86_64
cmake --build --preset linux-aarch64
cmake --build --preset web --target release-page
cmake --workflow --preset package
cmake --workflow --preset windows-package

rm -rf "$dist"
mkdir -p "$dist"
# The files' times are the commit's, so that the same tree makes the same archives.
commit=HEAD
if git rev-parse -q --verify "refs/tags/v$version" >/dev/null; then
  commit="v$version"
fi
time=$(git log -1 --format=%ct "$commit")
git archive --prefix="stockgame-$version/" -o "$dist/stockgame-$version.tar.gz" "$commit"

cp "build/package/stockgame_${version}_amd64.deb" "build/windows-package/stockgame-$version-win64.zip" \
  "build/web/release/stockgame-$version.html" "build/web/release/stockgame-$version-web.zip" "$dist/"

for arch in x86_64 aarch64; do
  name=stockgame-$version-linux-$arch
  stage=build/linux-$arch/stage
  rm -rf "$stage"
  mkdir -p "$stage/$name/doc"
  cp "build/linux-$arch/stockgame" "build/linux-$arch/stockgame.6" README.md LICENSE CHANGELOG.md \
    "$stage/$name/"
  # The pages the README links to, so that its links hold.
  cp doc/*.md "$stage/$name/doc/"
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$time" -C "$stage" -cf - "$name" |
    gzip -9 -n >"$dist/$name.tar.gz"
done

(cd "$dist" && sha256sum -- * >SHA256SUMS)
echo "make-dist: $(find "$dist" -type f | wc -l) files in $dist"
