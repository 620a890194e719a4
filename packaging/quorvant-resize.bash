# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for quorvant-resize                      -*- shell-script -*-
#
# The options come from the tool's own --help, so an option added there completes without a
# change here. An option shown with a value ("-d, --dest DIR") takes the next word as that
# value: DIR completes folders, FILE completes photos, a list of choices ("replace|skip|number")
# its choices, any other value (a number, a box such as WxH) nothing.

# Prints "name value" for every option of `"$1" --help`, long and short names alike.
_quorvant_resize_options()
{
    local line re='^ +(-([[:alnum:]]), +)?(--[[:alnum:]][[:alnum:]-]*)( ([[:upper:]]+(x[[:upper:]]+)?|[[:lower:]]+(\|[[:lower:]]+)+))?( |$)'
    while IFS= read -r line; do
        [[ $line =~ $re ]] || continue
        printf '%s %s\n' "${BASH_REMATCH[3]}" "${BASH_REMATCH[5]}"
        [[ -n ${BASH_REMATCH[2]} ]] && printf -- '-%s %s\n' "${BASH_REMATCH[2]}" "${BASH_REMATCH[5]}"
    done < <("$1" --help 2>/dev/null)
}

# The word as typed without its quoting: an opening quote or backslashes. Nothing in it is
# expanded, so a "$(...)" typed before Tab never runs.
_quorvant_resize_dequote()
{
    local word=$1
    case $word in
        \'*) word=${word#\'} ;;
        \"*) word=${word#\"} ;;
        *)
            local plain='' i
            for ((i = 0; i < ${#word}; i++)); do
                [[ ${word:i:1} == \\ ]] && ((i++))
                plain+=${word:i:1}
            done
            word=$plain
            ;;
    esac
    printf '%s' "$word"
}

# Photos (the names of the pictures the tool reads, in any case) and the folders that may hold
# them.
# Names starting with "-" only after "--" ($2 set): before it the tool reads them as options.
_quorvant_resize_photos()
{
    local name lower
    compopt -o filenames 2>/dev/null
    while IFS= read -r name; do
        lower=${name,,}
        if [[ -z ${2-} && $name == -* ]]; then
            continue
        elif [[ -d $name ]]; then
            COMPREPLY+=("$name")
        else
            case $lower in
                *.jpg | *.jpe | *.jpeg | *.heic | *.heif | *.avif | *.png | *.webp)
                    COMPREPLY+=("$name")
                    ;;
            esac
        fi
    done < <(compgen -f -- "$(_quorvant_resize_dequote "$1")")
}

_quorvant_resize()
{
    local cur=${COMP_WORDS[COMP_CWORD]} option='' value='' i
    COMPREPLY=()

    # "--dest=DIR": bash splits the word at "=", so the option stands two words back.
    if ((COMP_CWORD >= 2)) && [[ ${COMP_WORDS[COMP_CWORD - 1]} == = ]]; then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == = ]] && ((COMP_CWORD >= 1)); then
        option=${COMP_WORDS[COMP_CWORD - 1]}
        cur=''
    elif ((COMP_CWORD >= 1)); then
        option=${COMP_WORDS[COMP_CWORD - 1]}
    fi

    # After "--" every word is a photo.
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            _quorvant_resize_photos "$cur" after-options
            return
        fi
    done

    local -a names=()
    local name arg
    while read -r name arg; do
        names+=("$name")
        if [[ $name == "$option" && -n $arg ]]; then
            value=$arg
        fi
    done < <(_quorvant_resize_options "$1")

    if [[ -n $value ]]; then
        case $value in
            DIR)
                compopt -o filenames 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -d -- "$(_quorvant_resize_dequote "$cur")")
                ;;
            FILE) _quorvant_resize_photos "$cur" ;;
            *'|'*) mapfile -t COMPREPLY < <(compgen -W "${value//|/ }" -- "$cur") ;;
        esac
        return
    fi
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${names[*]} --" -- "$cur")
        return
    fi
    _quorvant_resize_photos "$cur"
}

complete -F _quorvant_resize quorvant-resize
