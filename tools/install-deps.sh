#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian/Ubuntu packages a task needs, skipping those already present.
#   tools/install-deps.sh build|test|package|bench|fuzz ...
set -euo pipefail

# The Makefile's builds include the micro-benchmarks, so Google Benchmark is a build dependency;
# so is help2man, which writes the manual pages from the programs' --help (a build goes on
# without it, leaving them out). Exiv2 keeps metadata; libpng reads PNG, libwebp WebP, libheif
# HEIC, HEIF and AVIF (Debian 12's libheif1 has its HEVC and AV1 decoders and encoders built in;
# the tests make their fixtures with the encoders). zlib inflates a PNG's XMP.
build=(cmake ninja-build g++ make pkg-config libjpeg62-turbo-dev libexiv2-dev libpng-dev
       zlib1g-dev libwebp-dev libheif-dev libbenchmark-dev
       qt6-base-dev qt6-svg-dev libgl-dev fonts-dejavu-core fonts-liberation help2man)
# djpeg/cjpeg make the reference outputs; setpriv, prlimit and script (util-linux) run the
# command-line tool as another user, under a file size limit and on a terminal.
# The desktop entry and the metainfo are checked by their validators, the manual pages by man;
# the sources' layout by clang-format, at the version whose layout the files keep.
test=(libgtest-dev libgmock-dev libjpeg-turbo-progs util-linux bsdutils desktop-file-utils
      appstream man-db clang-format-14)
# CPack finds the dependencies with dpkg-shlibdeps (dpkg-dev), after `file` has told it which
# files are programs; dpkg-buildflags and dpkg-parsechangelog (dpkg-dev) give the flags and the
# date of the build, readelf and nm (binutils) show the programs hardened.
package=(dpkg-dev file lintian binutils)
bench=(libjpeg-turbo-progs imagemagick libvips-tools libvips-dev python3-pil time bc)
fuzz=(clang libclang-rt-dev)

wanted=()
for group in "$@"; do
    case $group in
        build) wanted+=("${build[@]}") ;;
        test)  wanted+=("${build[@]}" "${test[@]}") ;;
        package) wanted+=("${build[@]}" "${package[@]}") ;;
        bench) wanted+=("${build[@]}" "${test[@]}" "${bench[@]}") ;;
        fuzz)  wanted+=("${build[@]}" "${test[@]}" "${fuzz[@]}") ;;
        *) echo "install-deps: unknown group '$group'" >&2; exit 2 ;;
    esac
done

# What the groups need, said for a system without apt, where they are installed by hand.
by_hand() {
    cat >&2 <<'TEXT'
install-deps: this system has no apt-get and dpkg; install by hand what your distribution
calls these (then run make again; CMake names anything still missing):
  to build:  a C++20 compiler, CMake 3.25 or later, Ninja or make, pkg-config,
             libjpeg-turbo with the libjpeg 6.2 interface, Exiv2 0.27 or later,
             Qt 6 (Base and Svg, 6.2 or later), help2man (optional: manual pages)
  for tests: GoogleTest and GoogleMock, libjpeg-turbo's cjpeg and djpeg, util-linux,
             desktop-file-utils, AppStream (appstreamcli), man-db, clang-format 14
  to bench:  Google Benchmark, ImageMagick, libvips, Pillow, GNU time, bc
TEXT
}

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
    by_hand
    exit 0
fi

missing=()
for pkg in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Ubuntu ships the libjpeg-turbo build with the version-62 interface under another name.
if [[ " ${missing[*]} " == *" libjpeg62-turbo-dev "* ]] &&
   ! apt-cache show libjpeg62-turbo-dev >/dev/null 2>&1; then
    missing=("${missing[@]/libjpeg62-turbo-dev/libjpeg62-dev}")
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        cat >&2 <<TEXT
install-deps: these packages are missing: ${missing[*]}
Installing them needs root, and there is no sudo here. Either run, as root:
    apt-get install --no-install-recommends ${missing[*]}
or run this script as root (su -c '$0 $*'), then run make again.
TEXT
        exit 1
    fi
    sudo=(sudo)
fi

# Another apt or dpkg (an unattended upgrade, a software centre) may hold a lock for a while:
# wait for it up to QUORVANT_APT_WAIT seconds (default 300), then give up with apt's message.
# apt waits for dpkg's lock itself (DPkg::Lock::Timeout), but not for that of the package
# lists, which `apt-get update` takes: that one is retried here.
wait=${QUORVANT_APT_WAIT:-300}
case $wait in
    '' | *[!0-9]*) echo "install-deps: QUORVANT_APT_WAIT must be a number of seconds" >&2; exit 2 ;;
esac
deadline=$((SECONDS + wait))
log=$(mktemp)
trap 'rm -f "$log"' EXIT
apt() {
    local status
    while :; do
        status=0
        "${sudo[@]}" apt-get -o "DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0))" \
            "$@" 2>"$log" || status=$?
        cat "$log" >&2
        if [ "$status" -eq 0 ] || ! grep -q 'Could not get lock\|Unable to lock' "$log" ||
           [ "$SECONDS" -ge "$deadline" ]; then
            return "$status"
        fi
        echo "install-deps: another package manager is at work; waiting for it" >&2
        sleep 2
    done
}

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt update -q
apt install -y -q --no-install-recommends "${missing[@]}"
