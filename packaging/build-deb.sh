#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# build-deb.sh BUILD_DIR: builds the Debian package as a distribution builds one, twice, and
# leaves it in BUILD_DIR only when both builds gave the same bytes.
#
# - The compiler and linker flags are the distribution's own (dpkg-buildflags, every hardening
#   feature on): the programs parse files that come from anywhere.
# - SOURCE_DATE_EPOCH is the date of the changelog's top entry: file times in the package, the
#   manual pages' date and gzip headers come from it, not from the clock.
# - No tests or benchmarks (BUILD_TESTING off): nothing of them is packaged.
# - The second build starts from nothing in the same folder; a difference fails the build.
set -euo pipefail
build=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cd "$source_dir"

SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -S Timestamp)
export SOURCE_DATE_EPOCH
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
export CFLAGS="$(dpkg-buildflags --get CFLAGS) $CPPFLAGS"
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $CPPFLAGS"
export LDFLAGS=$(dpkg-buildflags --get LDFLAGS)

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

# One build of the package from an empty folder; prints the package's path.
build_once()
{
    rm -rf "$build"
    # Build type None: the flags above as they are, with nothing of CMake's own added.
    cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF \
        -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_STRIP="$source_dir/packaging/strip.sh" >&2
    cmake --build "$build" --parallel "${JOBS:-$(nproc)}" >&2
    (cd "$build" && cpack -G DEB >&2)
    ls "$build"/quorvant_*.deb
}

first=$(build_once)
kept=$(mktemp -d)
trap 'rm -rf "$kept"' EXIT
cp "$first" "$kept/"
echo "build-deb: building again to compare" >&2
second=$(build_once)
if ! cmp -s "$kept/$(basename "$first")" "$second"; then
    echo "build-deb: two builds of $(basename "$second") differ; see what differs with" >&2
    echo "    diffoscope $kept/$(basename "$first") $second" >&2
    trap - EXIT
    exit 1
fi
echo "build-deb: $second, the same byte for byte in two builds ($(sha256sum "$second" | cut -c1-16))" >&2
echo "$second"
