#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# service_menu_test.sh SERVICE_MENU DESKTOP_ENTRY: "Resize with Quorvant" in the file manager.
# The service menu must be valid but for the two keys Dolphin needs on a Type=Service entry
# (desktop-file-validate allows MimeType and Actions on applications only), offer the action
# for photos and folders, and open the window with the selection exactly as the desktop
# entry's own action of that name does.
set -euo pipefail
menu=$1
entry=$2

complaints=$(desktop-file-validate "$menu" 2>&1 |
    grep -v -E 'key "(MimeType|Actions)" is present in group "Desktop Entry", but the type is "Service"' ||
    true)
if [ -n "$complaints" ]; then
    echo "$complaints"
    exit 1
fi
desktop-file-validate "$entry"

# The value of KEY in GROUP of FILE.
value() {
    awk -v group="[$2]" -v key="$3" '
        /^\[/ { inside = ($0 == group) }
        inside && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
    ' "$1"
}

fail() {
    echo "$1"
    exit 1
}

[ "$(value "$menu" "Desktop Entry" Type)" = Service ] || fail "$menu: not a service"
mimes=$(value "$menu" "Desktop Entry" MimeType)
for mime in image/jpeg inode/directory; do
    [[ ";$mimes" == *";$mime;"* ]] || fail "$menu: not offered for $mime"
done
[ "$(value "$menu" "Desktop Entry" X-KDE-ServiceTypes)" = KonqPopupMenu/Plugin ] ||
    fail "$menu: older Dolphins look for X-KDE-ServiceTypes=KonqPopupMenu/Plugin"

for file in "$menu" "$entry"; do
    actions=$(value "$file" "Desktop Entry" Actions)
    [[ ";$actions" == *";resize-with-quorvant;"* ]] || fail "$file: no resize-with-quorvant action"
    group="Desktop Action resize-with-quorvant"
    [ "$(value "$file" "$group" Name)" = "Resize with Quorvant" ] || fail "$file: action's name"
    # Every selected file and folder, as local paths: the window takes folders whole.
    [ "$(value "$file" "$group" Exec)" = "quorvant %F" ] || fail "$file: action's command"
done
echo "service menu: Resize with Quorvant for photos and folders"
