#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The smooth-scaling benchmark (part of make bench; runs alone as well):
#
#   bench/smooth-bench.sh [BUILD_DIR]
#
# On one core, the benchmark photos to 50 % and 25 %: the time of `--filter lanczos` against
# F1 (djpeg -dct float of the sources plus cjpeg of PPMs of the targets) and against libvips'
# thumbnail operation (vipsthumbnail's: shrink-on-load then Lanczos3; VIPS_CONCURRENCY=1), and
# nearest's time beside them. Then the quality at 50, 25 and 12.5 %: the mean (and worst) luma
# SSIM of each tool's output against an exact Lanczos3 of the full decode (Pillow's LANCZOS),
# and a zone plate taken to 25 %: what is left past 1.5x the new Nyquist frequency (aliasing)
# and below 0.6x (the picture). Every time is the best of RUNS runs (default 3).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
bin=$build/bin
runs=${RUNS:-3}
photos=$build/photos
work=$build/smooth-work
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
export VIPS_CONCURRENCY=1

"$here/get-photos" "$photos" >/dev/null
cc -O2 -o "$work/vips_thumbnail_peer" "$here/vips_thumbnail_peer.c" \
    $(pkg-config --cflags --libs vips)
quality=$bin/smooth_quality

. "$here/timing.sh"

# sizes PERMILLE: "W H FILE" for each photo, the sides rounded up as --percent rounds them.
sizes() {
    local f w h
    for f in "$photos"/*.jpg; do
        read -r w h < <(identify -format '%w %h\n' "$f[0]")
        echo "$(( (w * $1 + 999) / 1000 )) $(( (h * $1 + 999) / 1000 )) $f"
    done
}
progressive() { [ "$(identify -format '%[interlace]' "$1[0]")" = JPEG ]; }

floor_decode() {
    local f
    for f in "$photos"/*.jpg; do djpeg -dct float -outfile "$work/decoded.pnm" "$f"; done
}
floor_encode() { # PERCENT
    local p prog
    for p in "$work/ppm-$1"/*.ppm; do
        prog=(); [ -e "${p%.ppm}.progressive" ] && prog=(-progressive)
        cjpeg -dct float -quality 90 -baseline "${prog[@]}" -outfile "$work/encoded.jpg" "$p"
    done
}
quorvant() { # PERCENT FILTER
    rm -rf "$work/out"; mkdir -p "$work/out"
    "$bin/quorvant-resize" --percent "$1" --filter "$2" --jobs 1 --quiet --dest "$work/out" \
        "$photos"/*.jpg
}
vips() { # SIZES_FILE
    rm -rf "$work/out"; mkdir -p "$work/out"
    # shellcheck disable=SC2046
    "$work/vips_thumbnail_peer" "$work/out" $(cat "$1") 2>/dev/null
}

echo
echo "== smooth scaling, $(ls "$photos"/*.jpg | wc -l) photos, one core (best of $runs) =="
for percent in 50 25; do
    sizes "$((percent * 10))" >"$work/sizes-$percent"
    mkdir -p "$work/ppm-$percent"
    while read -r w h f; do
        b=$(basename "$f" .jpg)
        convert "$f" -sample "${w}x${h}!" -type TrueColor "ppm:$work/ppm-$percent/$b.ppm"
        if progressive "$f"; then : >"$work/ppm-$percent/$b.progressive"; fi
    done <"$work/sizes-$percent"
    dec=$(best_of floor_decode)
    enc=$(best_of floor_encode "$percent")
    f1=$(echo "$dec + $enc" | bc -l)
    f1cpu=$(echo "$(best_cpu floor_decode) + $(best_cpu floor_encode "$percent")" | bc -l)
    goal=$([ "$percent" = 50 ] && echo 1.0 || echo 0.8)
    printf '%-3s %%  F1 %.3f s, %.3f s cpu (djpeg %.3f + cjpeg %.3f)\n' "$percent" \
        "$f1" "$f1cpu" "$dec" "$enc"
    peer=$(best_of vips "$work/sizes-$percent")
    peercpu=$(best_cpu vips "$work/sizes-$percent")
    for filter in lanczos nearest; do
        t=$(best_of quorvant "$percent" "$filter")
        cpu=$(best_cpu quorvant "$percent" "$filter")
        [ "$filter$percent" = lanczos50 ] && lanczos=$t
        printf '      %-26s %7.3f s  %s x F1, %s x libvips  (cpu: %s x F1, %s x libvips)%s\n' \
            "quorvant --filter $filter" "$t" "$(ratio "$t" "$f1")" "$(ratio "$t" "$peer")" \
            "$(ratio "$cpu" "$f1cpu")" "$(ratio "$cpu" "$peercpu")" \
            "$([ "$filter" = lanczos ] && echo "  goal <= $goal x F1")"
    done
    printf '      %-26s %7.3f s  %s x F1  (cpu: %s x F1)\n' "libvips thumbnail" "$peer" \
        "$(ratio "$peer" "$f1")" "$(ratio "$peercpu" "$f1cpu")"
done
mkdir -p "$work/out"
two=$(best_of "$bin/quorvant-resize" --percent 50 --filter lanczos --jobs 2 --quiet \
    --dest "$work/out" "$photos"/*.jpg)
printf '50 %%  %-26s %7.3f s  %s x --jobs 1 (goal: about 0.5 on two free cores)\n' \
    "quorvant lanczos --jobs 2" "$two" "$(ratio "$two" "$lanczos")"

big=$photos/elephants-5640x3172.jpg
peak=$(/usr/bin/time -f '%M' "$bin/quorvant-resize" --percent 25 --filter lanczos --jobs 1 \
    --quiet --dest "$work/out" "$big" 2>&1 >/dev/null | tail -n 1)
printf '%-32s %6d MiB peak (goal <= 100 MiB)\n' "$(basename "$big") to 25 %, lanczos" \
    "$((peak / 1024))"

# The exact reference: Pillow decodes the whole photo and takes it to W x H by its LANCZOS,
# which weighs every source pixel under the stretched kernel.
reference() { # SIZES_FILE OUT_DIR
    /usr/bin/python3 - "$1" "$2" <<'PYEOF'
import os, sys
from PIL import Image
sizes, out = sys.argv[1], sys.argv[2]
for line in open(sizes):
    w, h, f = line.split(maxsplit=2)
    f = f.strip()
    im = Image.open(f).convert("RGB").resize((int(w), int(h)), Image.LANCZOS)
    im.save(os.path.join(out, os.path.basename(f)[:-4] + ".ppm"))
PYEOF
}

# mean_ssim REF_DIR OUT_DIR: "mean (worst)" over the photos.
mean_ssim() {
    local f b scores=()
    for f in "$2"/*.jpg; do
        b=$(basename "$f" .jpg)
        djpeg "$f" >"$work/test.pnm"
        scores+=("$("$quality" ssim "$1/$b.ppm" "$work/test.pnm")")
    done
    printf '%s\n' "${scores[@]}" |
        awk '{ s += $1; if (NR == 1 || $1 < w) w = $1 } END { printf "%.4f (%.4f)", s / NR, w }'
}

echo
echo "== mean luma SSIM against Pillow's exact LANCZOS, worst photo in brackets =="
echo "   (goal: lanczos at least libvips, mean and worst)"
printf '%-8s %-22s %-22s %-22s\n' "" "quorvant lanczos" "libvips thumbnail" "quorvant nearest"
for permille in 500 250 125; do
    sizes "$permille" >"$work/sizes"
    rm -rf "$work/ref" "$work/lanczos" "$work/nearest" "$work/out"
    mkdir -p "$work/ref" "$work/lanczos" "$work/nearest"
    reference "$work/sizes" "$work/ref"
    while read -r w h f; do
        for filter in lanczos nearest; do
            "$bin/quorvant-resize" --width "$w" --height "$h" --filter "$filter" --jobs 1 \
                --quiet --dest "$work/$filter" "$f" >/dev/null
        done
    done <"$work/sizes"
    vips "$work/sizes"
    printf '%-8s %-22s %-22s %-22s\n' "$(echo "scale=1; $permille / 10" | bc) %" \
        "$(mean_ssim "$work/ref" "$work/lanczos")" "$(mean_ssim "$work/ref" "$work/out")" \
        "$(mean_ssim "$work/ref" "$work/nearest")"
done

echo
echo "== zone plate, 2048 x 2048 gray to 25 % =="
echo "   RMS about mid-grey past 1.5x the new Nyquist (goal <= 5) and below 0.6x (goal >= 88)"
mkdir -p "$work/zone"
"$quality" zoneplate 2048 "$work/zone/plate.pgm"
cjpeg -quality 100 -outfile "$work/zone/zone.jpg" "$work/zone/plate.pgm"
zone_line() { # LABEL JPEG
    djpeg "$2" >"$work/zone/scaled.pnm"
    read -r stop pass < <("$quality" zone 2048 "$work/zone/scaled.pnm")
    printf '%-30s %6s %6s\n' "$1" "$stop" "$pass"
}
for filter in lanczos nearest; do
    rm -rf "$work/zone/$filter"; mkdir -p "$work/zone/$filter"
    "$bin/quorvant-resize" --percent 25 --filter "$filter" --quiet --dest "$work/zone/$filter" \
        "$work/zone/zone.jpg" >/dev/null
    zone_line "quorvant --filter $filter" "$work/zone/$filter/zone.jpg"
done
rm -rf "$work/out"; mkdir -p "$work/out"
"$work/vips_thumbnail_peer" "$work/out" 512 512 "$work/zone/zone.jpg" 2>/dev/null
zone_line "libvips thumbnail" "$work/out/zone.jpg"
