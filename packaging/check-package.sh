#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-package.sh DEB: what `make package` asks of the package before anyone installs it.
# lintian, with every tag shown, must find nothing but the tags named below (and explained in
# the README); the programs must be hardened as the distribution hardens them; the programs it
# holds must start from it; and its dependencies must name the libraries they were linked
# against.
set -euo pipefail
deb=$1

# Tags that are no fault of the package, each with why.
allowed=(
)

echo "lintian -I --pedantic $deb"
# lintian warns when run as root, as it is on CI; its findings are what count.
findings=$(lintian -I --pedantic --tag-display-limit 0 "$deb" 2> >(grep -v 'root privileges' >&2))
# lintian reads every run of printable bytes in a program as text, machine code included: a
# "misspelling" that no source file holds as a word is a few bytes of code, not a word of ours
# (" mor" turns up so in one build and not in the next). Any other stays a finding.
sources=$(dirname "$0")/../src
kept=()
while IFS= read -r line; do
    if [[ $line =~ ^I:\ [^\ ]+:\ spelling-error-in-binary\ ([^\ ]+)\  ]] &&
        ! grep -rqw -- "${BASH_REMATCH[1]}" "$sources"; then
        echo "(not ours: $line)"
        continue
    fi
    kept+=("$line")
done <<<"$findings"
findings=$(printf '%s\n' "${kept[@]}" | sed '/^$/d')
[ -z "$findings" ] || printf '%s\n' "$findings"
tags=$(awk '/^[EWIPX]: / { print $3 }' <<<"$findings" | sort -u)
unexpected=()
for tag in $tags; do
    [[ " ${allowed[*]} " == *" $tag "* ]] || unexpected+=("$tag")
done
if [ ${#unexpected[@]} -gt 0 ]; then
    echo "check-package: lintian tags not explained in the README: ${unexpected[*]}" >&2
    exit 1
fi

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

# Hardened as the distribution builds: bound at start and read-only after relocation (BIND_NOW,
# RELRO), position independent, the stack protector and fortified string functions in use.
for program in "$root"/usr/bin/*; do
    dynamic=$(readelf -d "$program")
    headers=$(readelf -lh "$program")
    symbols=$(nm -D "$program")
    [[ $dynamic == *"BIND_NOW"* ]] || { echo "check-package: $program: no BIND_NOW" >&2; exit 1; }
    [[ $headers == *"GNU_RELRO"* ]] || { echo "check-package: $program: no RELRO" >&2; exit 1; }
    [[ $headers == *"DYN (Position-Independent Executable"* || $headers == *"DYN (Shared"* ]] ||
        { echo "check-package: $program: not position independent" >&2; exit 1; }
    [[ $symbols == *"__stack_chk_fail"* ]] ||
        { echo "check-package: $program: no stack protector" >&2; exit 1; }
    [[ $symbols =~ __[a-z_]+_chk ]] ||
        { echo "check-package: $program: no fortified functions" >&2; exit 1; }
done

# Without a display, as on a server or in CI: both answer before any window is made.
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$root/usr/bin/quorvant" --version
"$root/usr/bin/quorvant-resize" --help >/dev/null
echo "check-package: $deb is fine"
