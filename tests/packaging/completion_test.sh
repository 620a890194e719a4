#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# completion_test.sh COMPLETION_SCRIPT BIN_DIR: completes quorvant-resize command lines as bash
# would on Tab, in a folder of photos and other files, and checks what is offered.
set -uo pipefail
script=$1
export PATH="$2:$PATH"
source "$script"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir "my photos" web
touch a.jpg B.JPEG c.jpe notes.txt d.png f.HEIC g.bmp -- -odd.jpg "my photos/e.jpg"

failures=0

# complete LINE: COMPREPLY, sorted, one per line, for the cursor at the end of LINE.
complete_line()
{
    local line=$1
    # Split as bash does for completion: at blanks but escaped ones, and around "=" (in
    # COMP_WORDBREAKS); words keep their quoting.
    local spaced=${line//=/ = } i
    spaced=${spaced//\\ /$'\1'}
    read -r -a COMP_WORDS <<<"$spaced"
    for i in "${!COMP_WORDS[@]}"; do
        COMP_WORDS[i]=${COMP_WORDS[i]//$'\1'/\\ }
    done
    [[ $line == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _quorvant_resize quorvant-resize "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

expect()
{
    local line=$1 want got
    shift
    want=$(printf '%s\n' "$@" | sed '/^$/d' | LC_ALL=C sort)
    got=$(complete_line "$line" | sed '/^$/d')
    if [ "$got" != "$want" ]; then
        printf 'FAIL: "%s"\n  offered: %s\n  wanted:  %s\n' "$line" "${got//$'\n'/ }" \
            "${want//$'\n'/ }"
        failures=$((failures + 1))
    fi
}

# Every option that --help lists is offered, long and short, and nothing else but "--".
# Only the names an option line starts with: its description may name other options.
mapfile -t listed < <(quorvant-resize --help | grep -oE -- '^ +(-[[:alnum:]], +)?--[[:alnum:]][[:alnum:]-]*' |
    grep -oE -- '--?[[:alnum:]][[:alnum:]-]*')
[ ${#listed[@]} -ge 8 ] || { echo "FAIL: read only ${#listed[@]} options from --help"; exit 1; }
expect "quorvant-resize -" "${listed[@]}" --

expect "quorvant-resize --wi" --width
expect "quorvant-resize --percent 50 --qu" --quality --quiet
# Pictures and folders, in any case of the extension; no other files.
expect "quorvant-resize --percent 50 " "a.jpg" "B.JPEG" "c.jpe" "d.png" "f.HEIC" "my photos" "web"
expect "quorvant-resize --percent 50 my" "my photos"
expect "quorvant-resize --percent 50 my\\ photos/" "my photos/e.jpg"
expect "quorvant-resize --percent 50 'my" "my photos"
expect "quorvant-resize --percent 50 \"my" "my photos"
# The destination is a folder, however the option is written.
expect "quorvant-resize --dest " "my photos" "web"
expect "quorvant-resize -d w" "web"
expect "quorvant-resize --dest=" "my photos" "web"
expect "quorvant-resize --dest=w" "web"
# Numbers are not completed from file names.
expect "quorvant-resize --width "
expect "quorvant-resize -j "
expect "quorvant-resize --fit "
expect "quorvant-resize --quality "
expect "quorvant-resize --fit 800x600 --no" --no-clobber
expect "quorvant-resize --max-size "
expect "quorvant-resize --name "
# A value from a list of choices is one of them.
expect "quorvant-resize --if-exists " replace skip number
expect "quorvant-resize --if-exists=s" skip
expect "quorvant-resize --filter " nearest lanczos
expect "quorvant-resize --if-exists number a" "a.jpg"
# A value already given leaves the next word to photos.
expect "quorvant-resize --width 800 a" "a.jpg"
# Before "--", a name starting with "-" would be read as an option; after it, it is a photo.
expect "quorvant-resize --percent 50 -- -" "-odd.jpg"

if [ "$failures" -ne 0 ]; then
    echo "$failures completion case(s) failed"
    exit 1
fi
echo "completion: all cases pass"
