#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages a task needs, skipping those already present.
#   tools/install-deps.sh build|test|package|bench|fuzz ...
set -euo pipefail

# The micro-benchmarks are part of every build, so Google Benchmark is a build dependency; so is
# help2man, which writes the manual pages from the programs' --help. Exiv2 keeps metadata;
# libpng reads PNG, libwebp WebP, libheif HEIC, HEIF and AVIF (Debian 12's libheif1 has its
# HEVC and AV1 decoders and encoders built in; the tests make their fixtures with the encoders).
build=(cmake ninja-build g++ make pkg-config libjpeg62-turbo-dev libexiv2-dev libpng-dev
       libwebp-dev libheif-dev libbenchmark-dev
       qt6-base-dev qt6-svg-dev libgl-dev fonts-dejavu-core fonts-liberation help2man)
# djpeg/cjpeg make the reference outputs; setpriv, prlimit and script (util-linux) run the
# command-line tool as another user, under a file size limit and on a terminal.
# The desktop entry and the metainfo are checked by their validators, the manual pages by man;
# the sources' layout by clang-format, at the version whose layout the files keep.
test=(libgtest-dev libgmock-dev libjpeg-turbo-progs util-linux bsdutils desktop-file-utils
      appstream man-db clang-format-14)
# CPack finds the dependencies with dpkg-shlibdeps (dpkg-dev), after `file` has told it which
# files are programs.
package=(dpkg-dev file lintian)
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
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
