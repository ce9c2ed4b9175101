#!/usr/bin/env bash
# Builds the Debian package from a finished build and checks what it ships: the desktop entry
# (desktop-file-validate), the software-centre metadata (appstreamcli, without network), the
# screenshots it names (rendered by the gallery test into the build folder) and the package as a
# whole (lintian: no error, no warning).
# Usage: packaging/check-package.sh [BUILD_DIR]   (default build/, after scripts/test.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-"$root/build"}" && pwd)
package_dir="$build_dir/package"

rm -rf "$package_dir"
cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$package_dir" >"$package_dir.log" 2>&1 \
    || { cat "$package_dir.log"; exit 1; }
debs=("$package_dir"/*.deb)
deb=${debs[0]}
echo "built $(basename "$deb")"

contents="$package_dir/contents"
dpkg-deb -x "$deb" "$contents"

echo "-- desktop-file-validate"
desktop-file-validate "$contents"/usr/share/applications/*.desktop

echo "-- appstreamcli validate"
metainfo=("$contents"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net --explain "${metainfo[@]}"
# The launchable and the icon must be found in the installed tree, too.
appstreamcli validate-tree --no-net "$contents"

echo "-- screenshots"
gallery="$build_dir/gallery/light"
missing=0
while read -r url; do
    if [ ! -f "$gallery/$(basename "$url")" ]; then
        echo "the gallery test renders no $(basename "$url") for $url"
        missing=1
    fi
done < <(grep -o 'https://[^<]*/screenshots/[^<]*\.png' "${metainfo[@]}")
[ "$missing" -eq 0 ] || exit 1
echo "every screenshot named is rendered into $gallery"

echo "-- lintian"
lintian --fail-on error,warning --display-level ">=warning" --tag-display-limit 0 "$deb"
echo "lintian: no error, no warning"
