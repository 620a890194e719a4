#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The resize benchmark: photos to half size, timed against libjpeg-turbo's own tools doing the
# same work on one core (the floor, F1) and against peers, in one run.
#
#   bench/run-bench.sh [BUILD_DIR]      (make bench installs the peers and builds first)
#
# F1 = a loop of `djpeg -dct float` over the sources plus a loop of
#      `cjpeg -dct float -quality 90 -baseline [-progressive]` over PPMs of the half-size targets.
# Every time is the best of RUNS runs (default 3). Peak memory is the maximum resident set size
# of one resize of the largest photo. The window's figures come from a Resize of all the
# wallpapers from the real window, offscreen.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
bin=$build/bin
runs=${RUNS:-3}
photos=$build/photos
all=$build/photos-all
work=$build/bench-work
rm -rf "$work"
mkdir -p "$work"

# The photos come from Debian packages; their index must be known once.
apt-cache show mate-backgrounds >/dev/null 2>&1 || {
    sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q >/dev/null
}
"$here/get-photos" "$photos" >/dev/null
[ -n "$(ls "$all" 2>/dev/null)" ] || "$here/get-photos" --all "$all" >/dev/null

cc -O2 -o "$work/vips_peer" "$here/vips_peer.c" $(pkg-config --cflags --libs vips)

IM=/usr/bin/mogrify
CONVERT=/usr/bin/convert
PY=/usr/bin/python3

. "$here/timing.sh"

# progressive FILE: 0 or 1, from the start-of-frame marker.
progressive() {
    [ "$("$CONVERT" "$1[0]" -format '%[interlace]' info: 2>/dev/null)" = "JPEG" ] && echo 1 || echo 0
}

# prepare SET_DIR NAME: target PPMs and the list of progressive sources, outside the timing.
prepare() {
    local dir=$1 name=$2 f b
    mkdir -p "$work/$name/ppm"
    : >"$work/$name/progressive"
    for f in "$dir"/*.jpg; do
        b=$(basename "$f" .jpg)
        "$CONVERT" "$f" -sample 50% -type TrueColor "ppm:$work/$name/ppm/$b.ppm" 2>/dev/null
        if [ "$(progressive "$f")" = 1 ]; then echo "$b" >>"$work/$name/progressive"; fi
    done
}

floor_decode() {
    local f
    for f in "$1"/*.jpg; do djpeg -dct float -outfile "$work/decoded.pnm" "$f"; done
}
floor_encode() {
    local name=$1 p b prog
    for p in "$work/$name"/ppm/*.ppm; do
        b=$(basename "$p" .ppm)
        prog=()
        if grep -qx "$b" "$work/$name/progressive"; then prog=(-progressive); fi
        cjpeg -dct float -quality 90 -baseline "${prog[@]}" -outfile "$work/encoded.jpg" "$p"
    done
}

quorvant() { # SET_DIR JOBS
    rm -rf "$work/out"; mkdir -p "$work/out"
    "$bin/quorvant-resize" --percent 50 --jobs "$2" --quiet --dest "$work/out" "$1"/*.jpg
}
imagemagick() {
    rm -rf "$work/out"; mkdir -p "$work/out"
    "$IM" -path "$work/out" -sample 50% -quality 90 "$1"/*.jpg
}
vips_one_process() {
    rm -rf "$work/out"; mkdir -p "$work/out"
    "$work/vips_peer" "$work/out" "$1"/*.jpg
}
vips_each() {
    rm -rf "$work/out"; mkdir -p "$work/out"
    local f
    for f in "$1"/*.jpg; do
        vips resize "$f" "$work/out/$(basename "$f")[Q=90]" 0.5 --kernel nearest
    done
}
pil() {
    rm -rf "$work/out"; mkdir -p "$work/out"
    "$PY" - "$1" "$work/out" <<'PYEOF'
import glob, os, sys
from PIL import Image
src, out = sys.argv[1], sys.argv[2]
for f in sorted(glob.glob(os.path.join(src, "*.jpg"))):
    im = Image.open(f)
    w, h = im.size
    im.resize(((w + 1) // 2, (h + 1) // 2), Image.NEAREST).save(
        os.path.join(out, os.path.basename(f)), quality=90)
PYEOF
}

measure_set() { # SET_DIR NAME
    local dir=$1 name=$2 count
    count=$(ls "$dir"/*.jpg | wc -l)
    prepare "$dir" "$name"
    local dec enc f1
    dec=$(best_of floor_decode "$dir")
    enc=$(best_of floor_encode "$name")
    f1=$(echo "$dec + $enc" | bc -l)
    echo
    echo "== $name: $count photos to 50 % =="
    printf '%-34s %8.3f s   (djpeg %.3f + cjpeg %.3f)\n' "F1 libjpeg-turbo tools, 1 core" "$f1" "$dec" "$enc"
    local t label
    for label in "quorvant-resize --jobs 1:quorvant $dir 1" "quorvant-resize --jobs 2:quorvant $dir 2" \
                 "ImageMagick mogrify -sample:imagemagick $dir" "libvips, one process:vips_one_process $dir" \
                 "libvips, vips resize per photo:vips_each $dir" \
                 "PIL, nearest, one process:pil $dir"; do
        # shellcheck disable=SC2086
        t=$(best_of ${label#*:})
        printf '%-34s %8.3f s   %s x F1\n' "${label%%:*}" "$t" "$(ratio "$t" "$f1")"
    done
}

# --max-size 500K against the plain run of the same set on one core: what looking for the highest
# quality that fits costs per photo (each photo decoded once, encoded into memory until one fits).
size_limited() { # SET_DIR
    rm -rf "$work/out"; mkdir -p "$work/out"
    "$bin/quorvant-resize" --percent 50 --max-size 500K --jobs 1 --quiet --dest "$work/out" "$1"/*.jpg
}
measure_size_limit() { # SET_DIR
    local dir=$1 count plain limited
    count=$(ls "$dir"/*.jpg | wc -l)
    plain=$(best_of quorvant "$dir" 1)
    limited=$(best_of size_limited "$dir")
    echo
    echo "== --max-size 500K: $count photos to 50 %, one core =="
    printf '%-34s %8.1f ms per photo\n' "plain encode" "$(echo "1000 * $plain / $count" | bc -l)"
    printf '%-34s %8.1f ms per photo   %s x plain (goal <= 2.5)\n' "--max-size 500K" \
        "$(echo "1000 * $limited / $count" | bc -l)" "$(ratio "$limited" "$plain")"
}

# The window during a Resize of a set at 50 % (Percent mode, each photo from its own size): the
# longest the GUI thread went without handling an event (a 10 ms timer's worst lateness over the
# runs), and the run's best time against the command line's on two cores.
measure_window() { # SET_DIR
    local dir=$1 count cli result stall run
    count=$(ls "$dir"/*.jpg | wc -l)
    cli=$(best_of quorvant "$dir" 2)
    result=$("$bin/window_liveness" "$dir" "$work/out" "$runs" 2>/dev/null)
    stall=$(echo "$result" | awk '$1 == "stall_ms" {print $2}')
    run=$(echo "$result" | awk '$1 == "run_s" {print $2}')
    echo
    echo "== the window during a Resize: $count photos to 50 % =="
    printf '%-34s %8d ms  (goal <= 50 ms)\n' "longest stall of the GUI thread" "$stall"
    printf '%-34s %8.3f s   %s x quorvant-resize --jobs 2 (%.3f s; goal <= 1.05)\n' \
        "Resize from the window" "$run" "$(ratio "$run" "$cli")" "$cli"
}

echo "Machine: $(nproc) cores, $(uname -m); best of $runs runs each"
measure_set "$photos" "benchmark batch"
measure_size_limit "$photos"
measure_set "$all" "all wallpapers"
if [ -x "$bin/window_liveness" ]; then
    measure_window "$all"
fi

echo
echo "== peak memory, elephants-5640x3172.jpg to 50 % =="
big=$photos/elephants-5640x3172.jpg
mkdir -p "$work/out"
rss() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }
printf '%-34s %6d MiB\n' "quorvant-resize" \
    $(( $(rss "$bin/quorvant-resize" --percent 50 --jobs 1 --quiet --dest "$work/out" "$big") / 1024 ))
printf '%-34s %6d MiB\n' "ImageMagick convert -sample" \
    $(( $(rss "$CONVERT" "$big" -sample 50% -quality 90 "$work/out/im.jpg") / 1024 ))
printf '%-34s %6d MiB\n' "libvips, one process" \
    $(( $(rss "$work/vips_peer" "$work/out" "$big") / 1024 ))
printf '%-34s %6d MiB\n' "libvips, vips resize" \
    $(( $(rss vips resize "$big" "$work/out/vips.jpg[Q=90]" 0.5 --kernel nearest) / 1024 ))

# A photo shown on its side: the same file with an Exif segment saying orientation 6 (turn 90
# degrees clockwise) right after its start-of-image marker. It is sampled into a raster of the
# target's size, so it should cost about what the photo as stored costs.
echo
echo "== elephants-5640x3172.jpg to 50 %, as stored and turned on its side =="
mkdir -p "$work/turned"
turned=$work/turned/elephants-5640x3172.jpg
exif6='\xff\xe1\x00\x22Exif\x00\x00MM\x00\x2a\x00\x00\x00\x08\x00\x01'
exif6+='\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00\x00\x00\x00\x00'
{ head -c 2 "$big"; printf "$exif6"; tail -c +3 "$big"; } >"$turned"
resize_one() {
    rm -rf "$work/out"; mkdir -p "$work/out"
    "$bin/quorvant-resize" --percent 50 --jobs 1 --quiet --dest "$work/out" "$1"
}
resize_line() { # LABEL FILE GOAL
    printf '%-34s %8.3f s %6d MiB%s\n' "$1" "$(best_of resize_one "$2")" \
        $(( $(rss "$bin/quorvant-resize" --percent 50 --jobs 1 --quiet --dest "$work/out" "$2") / 1024 )) "$3"
}
resize_line "as stored" "$big" ""
resize_line "orientation 6 (shown 3172 x 5640)" "$turned" "   (goal: <= 100 MiB)"

# Smooth scaling (--filter lanczos) against F1 and libvips: time, SSIM and the zone plate.
if [ -x "$bin/smooth_quality" ]; then
    "$here/smooth-bench.sh" "$build"
fi

# Each reader on the same 12 megapixels, beside the JPEG reader: the time per megapixel of a
# resize to 50 % (decode, scale, encode), and the peak memory of the HEIC.
if [ -x "$bin/make_formats" ]; then
    echo
    echo "== readers: the middle 12 megapixels of elephants-5640x3172.jpg to 50 % =="
    mkdir -p "$work/formats"
    read -r fw fh < <("$bin/make_formats" "$big" "$work/formats")
    mp=$(echo "$fw * $fh / 1000000" | bc -l)
    for f in photo.jpg photo.png photo.webp photo.heic photo.avif; do
        t=$(best_of resize_one "$work/formats/$f")
        printf '%-34s %8.1f ms/MP %6d MiB\n' "$f ($(du -k "$work/formats/$f" | cut -f1) KB)" \
            "$(echo "1000 * $t / $mp" | bc -l)" \
            $(( $(rss "$bin/quorvant-resize" --percent 50 --jobs 1 --quiet --dest "$work/out" \
                "$work/formats/$f") / 1024 ))
    done
    echo "(peak memory of the HEIC: goal <= 150 MiB)"
fi

if [ -x "$bin/make_hostile" ]; then
    echo
    echo "== hostile files =="
    mkdir -p "$work/hostile" "$work/out"
    "$bin/make_hostile" "$work/hostile"
    mem_mib=$(( $(awk '/^MemTotal:/ { print $2 }' /proc/meminfo) / 1024 ))
    budget_mib=$(( mem_mib / 2 < 1024 ? mem_mib / 2 : 1024 ))
    # Both files are refused ("Out of system resources"): the exit status is 1 by design.
    peak_kib=$(rss "$bin/quorvant-resize" --percent 1 --jobs 2 --quiet --dest "$work/out" \
        "$work/hostile/claims-a.jpg" "$work/hostile/claims-b.jpg") || true
    empty_scans() {
        "$bin/quorvant-resize" --percent 50 --jobs 1 --quiet --dest "$work/out" \
            "$work/hostile/empty-scans.jpg" || true
    }
    printf '%-50s %6d MiB   (goal: within the %d MiB budget)\n' \
        "two 65500 x 11000 progressive headers, --jobs 2" "$(( peak_kib / 1024 ))" "$budget_mib"
    printf '%-50s %8s s   (goal: under 0.1 s)\n' "100 KB of 10,000 empty scans" \
        "$(best_of empty_scans)"
    # HEIF: the first two are refused by design (exit status 1); each line: time, peak memory.
    for f in canvas-lie tiles-141x141 tiles-32x32 slow-grid; do
        heif_file() {
            "$bin/quorvant-resize" --fit 100x100 --jobs 1 --quiet --dest "$work/out" \
                "$work/hostile/$f.heic" || true
        }
        printf '%-50s %8s s %6d MiB   (goal: under 5 s and 512 MiB)\n' "HEIF $f" \
            "$(best_of heif_file)" "$(( $(rss "$bin/quorvant-resize" --fit 100x100 --quiet \
                --dest "$work/out" "$work/hostile/$f.heic" || true) / 1024 ))"
    done
    # PNG, each once (the gigapixel takes half a minute): processor time and peak memory.
    png_cost() {
        /usr/bin/time -f '%U %S %M' "$bin/quorvant-resize" --width 10 --height 10 --jobs 1 \
            --quiet --dest "$work/out" "$work/hostile/$1" 2>&1 >/dev/null | tail -n 1 |
            awk '{ printf "%8.2f s %6d MiB", $1 + $2, $3 / 1024 }'
    }
    for png in "text-bombs.png:1,000 zTXt of 8 MB each, 8 MB:0.1 s, 16 MiB" \
        "data-past-the-picture.png:8 x 8 and 1 GiB of zeros after, 1 MB:0.1 s, 16 MiB" \
        "interlaced-250mp.png:interlaced 250 MP RGBA, 1 MB:5 s, 750 MiB" \
        "gigapixel-rgba16.png:1 gigapixel of 16-bit RGBA, 8 MB:30 s, 16 MiB"; do
        IFS=: read -r file what goal <<<"$png"
        printf '%-50s %s   (goal: %s)\n' "$what" "$(png_cost "$file")" "$goal"
    done
    # WebP, to fit 800 x 800 by each filter: processor time and peak memory. The last file is
    # refused by design.
    webp_one() {
        "$bin/quorvant-resize" --fit 800x800 --filter "$1" --jobs 1 --quiet --dest "$work/out" \
            "$2" || true
    }
    for f in giant-canvas lossless-of-no-bits many-codes too-many-codes; do
        for filter in nearest lanczos; do
            printf '%-50s %8s s %6d MiB   (goal: 5 s, 512 MiB or as README says)\n' \
                "$f.webp, $filter" "$(best_cpu webp_one "$filter" "$work/hostile/$f.webp")" \
                $(( $(rss "$bin/quorvant-resize" --fit 800x800 --filter "$filter" --jobs 1 \
                    --quiet --dest "$work/out" "$work/hostile/$f.webp") / 1024 ))
        done
    done
fi

if [ -x "$bin/engine_bench" ]; then
    echo
    echo "== engine micro-benchmarks =="
    "$bin/engine_bench" --benchmark_min_time=0.2
fi

# The window itself, offscreen: 16 photos taken round the wallpapers of 8 megapixels and more,
# 200 taken round all of them, the preview of the largest; "before" is each picture decoded at
# full size on the GUI thread at its first paint, as the window used to.
if [ -x "$bin/thumbnail_bench" ]; then
    echo
    echo "== thumbnails and the preview (the window, offscreen) =="
    mkdir -p -m 700 "$work/runtime"
    export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime"
    "$bin/thumbnail_bench" --runs "$runs" "$all"
    "$bin/thumbnail_bench" --cold-preview "$big"
    "$bin/thumbnail_bench" --memory 1000 "$all"
fi

# A tree of 10,000 small photos (a hundred to a folder): listing it and starting a run of it,
# by the engine (clash check over the whole tree included) and by the window, whose GUI thread
# must keep answering while the folder is listed.
if [ -x "$bin/folder_bench" ]; then
    echo
    echo "== a folder tree of 10,000 small photos =="
    mkdir -p "$work/tree"
    result=$("$bin/folder_bench" "$work/tree" 10000 2>/dev/null)
    get() { echo "$result" | awk -v k="$1" '$1 == k {print $2}'; }
    printf '%-42s %8.3f s\n' "engine: listing" "$(get engine_list_s)"
    printf '%-42s %8.3f s\n' "engine: listing to the first output" "$(get engine_first_output_s)"
    printf '%-42s %8.3f s\n' "window: listing, grid filled" "$(get window_list_s)"
    printf '%-42s %8d ms  (goal <= 50 ms)\n' "window: longest stall while listing" \
        "$(get window_list_stall_ms)"
    printf '%-42s %8.3f s\n' "window: Resize to the first output" "$(get window_first_output_s)"
fi
rm -rf "$work"
