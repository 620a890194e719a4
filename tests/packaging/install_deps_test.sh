#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# install_deps_test.sh SCRIPT: runs tools/install-deps.sh against stand-ins for apt-get,
# dpkg-query, id and sudo, and checks what it does when apt is busy, when it may not install,
# and when there is no apt at all.
set -uo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A fake system in $work/$1/bin: every package missing; apt-get's lock held for the first
# $2 calls; `id -u` says $3; sudo there when $4 is "sudo".
fake_system()
{
    local bin=$work/$1/bin
    mkdir -p "$bin"
    printf '#!/bin/sh\nexit 1\n' >"$bin/dpkg-query"
    printf '#!/bin/sh\nexit 0\n' >"$bin/apt-cache"
    cat >"$bin/apt-get" <<APT
#!/bin/sh
n=\$(cat "$work/$1/calls" 2>/dev/null || echo 0)
echo \$((n + 1)) >"$work/$1/calls"
echo "apt-get \$*" >>"$work/$1/log"
if [ "\$n" -lt $2 ]; then
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)" >&2
    exit 100
fi
APT
    printf '#!/bin/sh\n[ "$1" = -u ] && echo %s || /usr/bin/id "$@"\n' "$3" >"$bin/id"
    if [ "$4" = sudo ]; then
        printf '#!/bin/sh\necho sudo >>"%s"\nexec "$@"\n' "$work/$1/log" >"$bin/sudo"
    fi
    chmod +x "$bin"/*
}

# run NAME ARGS...: the script with the fake system first on the PATH, and only the tools it
# needs besides.
run()
{
    local name=$1
    shift
    local tools=$work/$name/tools
    mkdir -p "$tools"
    for tool in bash sh cat echo mktemp rm grep sleep env; do
        [ -e "$tools/$tool" ] || ln -s "$(command -v "$tool")" "$tools/$tool"
    done
    PATH=$work/$name/bin:$tools "$@" "$script" test >"$work/$name/out" 2>"$work/$name/err"
}

check()
{
    if ! eval "$2"; then
        echo "FAIL: $1"
        for f in out err log; do
            [ -f "$work/$name/$f" ] && sed "s/^/  $f: /" "$work/$name/$f"
        done
        failures=$((failures + 1))
    fi
}

# apt busy for two calls: waited for, then installed.
name=busy
fake_system $name 2 0 nosudo
run $name env QUORVANT_APT_WAIT=60
status=$?
check "waits for the lock" '[ $status -eq 0 ] && grep -q "waiting for it" $work/$name/err'
check "then installs" 'grep -q "apt-get -o DPkg::Lock::Timeout=[0-9]* install -y" $work/$name/log'

# apt busy for longer than we may wait: apt's own message, and a failure.
name=gone
fake_system $name 1000 0 nosudo
run $name env QUORVANT_APT_WAIT=0
status=$?
check "gives up at the bound" '[ $status -eq 100 ] && grep -q "Could not get lock" $work/$name/err'
check "tries once" '[ "$(cat $work/$name/calls)" = 1 ]'

# Not root, with sudo: through sudo.
name=sudo
fake_system $name 0 1000 sudo
run $name env
status=$?
check "installs through sudo" '[ $status -eq 0 ] && grep -q "^sudo" $work/$name/log'

# Not root, no sudo: says how to go on, installs nothing.
name=nosudo
fake_system $name 0 1000 nosudo
run $name env
status=$?
check "explains root and sudo" \
    '[ $status -eq 1 ] && grep -q "there is no sudo here" $work/$name/err &&
     grep -q "apt-get install --no-install-recommends .*libexiv2-dev" $work/$name/err'
check "without calling apt" '[ ! -e $work/$name/log ]'

# No apt at all: what to install by hand, and make goes on to CMake.
name=noapt
mkdir -p "$work/$name/bin"
run $name env
status=$?
check "says what to install by hand" \
    '[ $status -eq 0 ] && grep -q "install by hand" $work/$name/err &&
     grep -q "Exiv2" $work/$name/err'

[ "$failures" -eq 0 ] && echo "install-deps: every case as expected"
exit $((failures > 0))
