#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# add-spdx-headers.sh [--check]: gives every source file the licence line as its first line
# ("// SPDX-License-Identifier: GPL-3.0-or-later" in C and C++, "# ..." in CMake, shell and
# make files; after the "#!" line of a script). Files that have it are left alone, so it can
# be run again at any time, after a merge for one. With --check it changes nothing and fails,
# naming them, when files lack it.
set -euo pipefail
cd "$(dirname "$0")/.."
licence='SPDX-License-Identifier: GPL-3.0-or-later'

check=false
[ "${1-}" = --check ] && check=true

# The sources: those of the project's folders, and its top-level build files.
mapfile -t files < <({
    find src tests bench fuzz tools packaging cmake -type f \( -name '*.c' -o -name '*.cpp' \
        -o -name '*.h' -o -name '*.h.in' -o -name '*.cmake' -o -name CMakeLists.txt \
        -o -name '*.sh' -o -name '*.bash' \) 2>/dev/null
    ls CMakeLists.txt Makefile
} | LC_ALL=C sort -u)

lacking=()
for file in "${files[@]}"; do
    [ -f "$file" ] || continue
    head -n 2 "$file" | grep -q "$licence" && continue
    lacking+=("$file")
    $check && continue
    case $file in
        *.c | *.cpp | *.h | *.h.in) line="// $licence" ;;
        *) line="# $licence" ;;
    esac
    if head -n 1 "$file" | grep -q '^#!'; then
        sed -i "1a $line" "$file"
    else
        sed -i "1i $line" "$file"
    fi
done

if $check; then
    if [ ${#lacking[@]} -gt 0 ]; then
        echo "spdx-check: no licence line in: ${lacking[*]}" >&2
        echo "spdx-check: tools/add-spdx-headers.sh adds it" >&2
        exit 1
    fi
    echo "spdx-check: ${#files[@]} files carry the licence line"
else
    echo "add-spdx-headers: added the licence line to ${#lacking[@]} of ${#files[@]} files"
fi
