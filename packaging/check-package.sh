#!/usr/bin/env bash
# Builds the Debian package and checks what it ships: the desktop entry (desktop-file-validate), the
# software-centre metadata (appstreamcli, without network), the screenshots it names (rendered by
# the gallery test into the build folder), the icons, where quorvel-sim goes, the package's
# relations and the package as a whole (lintian: no error, no warning). Then it installs the
# package and asks the desktop's type database which type job files and netCDF files have and
# which application opens G-code; the package is purged again at the end.
# The package comes from a build of its own (BUILD_DIR/package-build, without the tests) whose
# launch leaves update checks off: in a distribution the package manager brings the updates.
# Usage: packaging/check-package.sh [BUILD_DIR]   (default build/, after scripts/test.sh; as root)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-"$root/build"}" && pwd)
package_build="$build_dir/package-build"
package_dir="$build_dir/package"

# Run a step quietly; on failure show what it printed.
quietly() {
    local log=$1
    shift
    "$@" >"$log" 2>&1 || { cat "$log"; return 1; }
}

# The names the tested build was configured with, so that the package is the same product.
carried=()
for variable in QUORVEL_APP_IDENTIFIER QUORVEL_UPDATE_HOST QUORVEL_BUILD_NUMBER QUORVEL_PACKAGE_MAINTAINER; do
    value=$(sed -n "s/^$variable:[A-Z]*=//p" "$build_dir/CMakeCache.txt")
    if [ -n "$value" ]; then
        carried+=("-D$variable=$value")
    fi
done
echo "-- building the package's programs in $package_build"
quietly "$package_build.log" cmake -S "$root" -B "$package_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_UPDATE_CHECKS_DEFAULT=OFF "${carried[@]}"
quietly "$package_build.log" cmake --build "$package_build" --parallel "$(nproc)"

rm -rf "$package_dir"
quietly "$package_dir.log" cpack --config "$package_build/CPackConfig.cmake" -G DEB -B "$package_dir"
debs=("$package_dir"/*.deb)
deb=${debs[0]}
echo "built $(basename "$deb")"

contents="$package_dir/contents"
dpkg-deb -x "$deb" "$contents"

echo "-- desktop-file-validate"
desktop_files=("$contents"/usr/share/applications/*.desktop)
desktop-file-validate "${desktop_files[@]}"
app_id=$(basename "${desktop_files[0]}" .desktop)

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

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

echo "-- icons"
for size in 16 22 24 32 48 64 128 256; do
    icon="$contents/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    if [ ! -f "$icon" ]; then
        fail "no ${size}x${size} icon"
        continue
    fi
    # A PNG's width and height: the first two big-endian words of its header chunk.
    read -r -a header < <(od -An -tu1 -j16 -N8 "$icon")
    width=$(((header[0] << 24) | (header[1] << 16) | (header[2] << 8) | header[3]))
    height=$(((header[4] << 24) | (header[5] << 16) | (header[6] << 8) | header[7]))
    [ "$width" -eq "$size" ] && [ "$height" -eq "$size" ] || fail "the ${size}x${size} icon is ${width}x${height}"
done

echo "-- quorvel-sim and the package's relations"
[ -x "$contents/usr/lib/quorvel/quorvel-sim" ] || fail "no /usr/lib/quorvel/quorvel-sim"
[ ! -e "$contents/usr/bin/quorvel-sim" ] || fail "quorvel-sim is on the PATH in /usr/bin"
[ -f "$contents/usr/share/man/man1/quorvel-sim.1.gz" ] || fail "quorvel-sim has no manual page"
recommends=$(dpkg-deb -f "$deb" Recommends)
[ "$recommends" = "qt6-translations-l10n, qt6-wayland" ] || fail "Recommends: $recommends"
[ "$failures" -eq 0 ] || exit 1

echo "-- lintian"
lintian --fail-on error,warning --display-level ">=warning" --tag-display-limit 0 "$deb"
echo "lintian: no error, no warning"

echo "-- installed: file types and the default application"
package=$(dpkg-deb -f "$deb" Package)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; dpkg --purge "$package" >/dev/null 2>&1 || true' EXIT
quietly "$package_dir.install.log" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "$deb"

# The system's type database and applications, none of this user's.
desktop() {
    env -i PATH="$PATH" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/config" \
        XDG_DATA_HOME="$scratch/home/data" XDG_DATA_DIRS=/usr/local/share:/usr/share "$@" 2>/dev/null
}
expect_type() {
    local file=$1 expected=$2 found
    found=$(desktop gio info -a standard::content-type "$file" | sed -n 's/^ *standard::content-type: //p')
    [ "$found" = "$expected" ] || fail "$(basename "$file") reads as ${found:-nothing}, not $expected"
}

samples="$scratch/samples"
mkdir -p "$samples"
cp /usr/share/quorvel/samples/first-light.nc "$samples/first-light.nc"
cp /usr/share/quorvel/samples/first-light.nc "$samples/first-light.cnc"
cp /usr/share/quorvel/samples/first-light.nc "$samples/first-light.gcode"
printf '%%\nO1000\nG21\nM30\n%%\n' >"$samples/program-start.nc"
# netCDF classic, 64-bit offset and netCDF-4 (an HDF5 file) as their first bytes show them.
printf 'CDF\001\000\000\000\000\000\000\000\000\000\000\000\000' >"$samples/classic.nc"
printf 'CDF\002\000\000\000\000\000\000\000\000\000\000\000\000' >"$samples/offset.nc"
printf '\211HDF\r\n\032\n\000\000\000\000\000\010\010\000' >"$samples/netcdf4.nc"
printf 'Collect the clamps before the weekend.\n' >"$samples/notes"
for file in first-light.nc first-light.cnc first-light.gcode program-start.nc; do
    expect_type "$samples/$file" text/x.gcode
done
for file in classic.nc offset.nc netcdf4.nc; do
    expect_type "$samples/$file" application/x-netcdf
done
expect_type "$samples/notes" text/plain

default=$(desktop gio mime text/x.gcode | sed -n 's/^Default application for .*: //p')
[ "$default" = "$app_id.desktop" ] || fail "the default application for text/x.gcode is ${default:-none}"
desktop /usr/lib/quorvel/quorvel-sim --help >/dev/null || fail "the installed quorvel-sim does not run"
[ "$failures" -eq 0 ] || exit 1
echo "G-code .nc, .cnc and .gcode read as text/x.gcode, netCDF stays application/x-netcdf, $app_id opens G-code"
