# SPDX-License-Identifier: GPL-3.0-or-later
# Timing helpers of the benchmark scripts, sourced by them; $runs is how many runs each takes.

now() { date +%s.%N; }
# best_of CMD...: the shortest wall time of $runs runs, in seconds.
best_of() {
    local best="" t0 t1 t
    for _ in $(seq "$runs"); do
        t0=$(now); "$@" >/dev/null 2>&1; t1=$(now)
        t=$(echo "$t1 - $t0" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    printf '%.3f' "$best"
}
# best_cpu CMD...: the least processor time (user + system, of every process it starts) of $runs
# runs: on a machine that others share, steadier than the wall time.
best_cpu() {
    local best="" t
    for _ in $(seq "$runs"); do
        t=$( ("$@" >/dev/null 2>&1; times) | tail -n 1 |
            awk '{ n = 0; for (i = 1; i <= 2; ++i) { split($i, p, /[ms]/); n += p[1] * 60 + p[2] }
                   printf "%.3f", n }')
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    printf '%.3f' "$best"
}
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }
