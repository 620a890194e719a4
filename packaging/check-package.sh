#!/usr/bin/env bash
# check-package.sh DEB: what `make package` asks of the package before anyone installs it.
# lintian must find no error; the programs it holds must start from it; and its dependencies
# must name the libraries they were linked against.
set -euo pipefail
deb=$1

echo "lintian $deb"
# lintian warns when run as root, as it is on CI; its findings are what count.
lintian --fail-on error --display-info "$deb" 2> >(grep -v 'root privileges' >&2)

depends=$(dpkg-deb --field "$deb" Depends)
for library in libjpeg62-turbo libqt6widgets6 libqt6svg6; do
    if [[ $depends != *"$library "* && $depends != *"$library," && $depends != *"$library" ]]; then
        echo "check-package: Depends lacks $library: $depends" >&2
        exit 1
    fi
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb --extract "$deb" "$root"
# Without a display, as on a server or in CI: both answer before any window is made.
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$root/usr/bin/quorvant" --version
"$root/usr/bin/quorvant-resize" --help >/dev/null
echo "check-package: $deb is fine"
