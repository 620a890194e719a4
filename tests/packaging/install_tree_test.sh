#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# install_tree_test.sh BUILD_DIR APP_ID VERSION MAN_PAGES: installs the build into a scratch
# root, as the package holds it, and checks what a desktop reads from it: every file in its
# place, the metainfo and the desktop entry valid together, manual pages (when help2man made
# them) that render without a warning, and the one version everywhere.
set -euo pipefail
build=$1
app_id=$2
version=$3
man_pages=$4 # 1 when help2man made them
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

expected=(
    usr/bin/quorvant
    usr/bin/quorvant-resize
    "usr/share/applications/$app_id.desktop"
    usr/share/bash-completion/completions/quorvant-resize
    "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
    usr/share/kio/servicemenus/quorvant.desktop
    "usr/share/metainfo/$app_id.metainfo.xml"
)
# No copyright or changelog: a distribution's packaging brings its own, and our package adds
# ours.
if [ "$man_pages" = 1 ]; then
    expected+=(usr/share/man/man1/quorvant-resize.1.gz usr/share/man/man1/quorvant.1.gz)
fi
for size in 16 22 24 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
actual=$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
wanted=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
if [ "$actual" != "$wanted" ]; then
    echo "installed files differ from the expected ones (< expected, > installed):"
    diff <(echo "$wanted") <(echo "$actual") || true
    exit 1
fi

# Each bitmap icon is as large as the folder it lies in says.
for size in 16 22 24 32 48 64 128 256; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    # The PNG header: width and height as 32-bit big-endian numbers from byte 16 on.
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
        awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
    if [ "$width" != "$size" ] || [ "$height" != "$size" ]; then
        echo "$png is $width x $height"
        exit 1
    fi
done

appstreamcli validate-tree --no-net --strict "$root"
desktop-file-validate "$root/usr/share/applications/$app_id.desktop"
bash "$(dirname "$0")/service_menu_test.sh" "$root/usr/share/kio/servicemenus/quorvant.desktop" \
    "$root/usr/share/applications/$app_id.desktop" >/dev/null

# What lintian runs on manual pages: groff's warnings, a page at a time.
for page in "$root"/usr/share/man/man1/*.1.gz; do
    [ -e "$page" ] || continue
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "$page: $warnings"
        exit 1
    fi
done
# The version CMake sets, in both programs, both manual pages and the metainfo's release.
for program in quorvant quorvant-resize; do
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/$program" --version | head -n 1)
    if [ "$said" != "$program $version" ]; then
        echo "$program --version says '$said', not '$program $version'"
        exit 1
    fi
    if [ "$man_pages" = 1 ] && ! zcat "$root/usr/share/man/man1/$program.1.gz" | grep -q "^\.TH .* \"$program $version\""; then
        echo "the manual page of $program does not name version $version"
        exit 1
    fi
done
if ! grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/$app_id.metainfo.xml"; then
    echo "the metainfo names no release $version"
    exit 1
fi
# Named by the application id throughout, as software centres and Flatpak ask.
if ! grep -qx "Icon=$app_id" "$root/usr/share/applications/$app_id.desktop" ||
   ! grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
        "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
   ! grep -q "<project_license>GPL-3.0-or-later</project_license>" \
        "$root/usr/share/metainfo/$app_id.metainfo.xml"; then
    echo "the desktop entry's icon, the metainfo's launchable or its licence is not as expected"
    exit 1
fi
echo "install tree: ${#expected[@]} files in place and valid, all of version $version"
