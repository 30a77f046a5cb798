#!/usr/bin/env bash
# capture-memory-bench.sh [--old BINARY] [--runs N] [--work DIR] [--keep] [--photos]
#
# `quillmarsh scan LIBRARY --profile standard` and `--profile deep` timed as
# the user runs them, with the peak resident memory of each (from
# /usr/bin/time), on a library of real files made here the way the capture
# tests make theirs: the sample photos of Debian packages (kept in
# .deps/photos by ./dev setup), the same photos as camera-sized JPEGs with
# Exif, as HEIC and AVIF (heif-enc) and PNG, the PDFs and HTML pages Debian
# packages ship, licence texts and one large text file, and ffmpeg-made
# audio and video. With --old (say the baseline build's binary), every scan
# runs with that binary too, alternating, each into a fresh catalog; the
# medians of --runs runs (default 3) are printed with the ratios new/old.
# With --photos, a Standard scan of two libraries of photos alone follows:
# the sample photos as they are, and the same as 4000x3000 JPEGs.
# Run from the project's root after ./dev build. Nothing here is a test:
# it prints figures.
set -u
old=""
runs=3
base=""
keep=0
photos=0
while [ $# -gt 0 ]; do
  case "$1" in
    --old) old=$(realpath "$2"); shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --work) base=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --photos) photos=1; shift ;;
    *) echo "usage: $0 [--old BINARY] [--runs N] [--work DIR] [--keep] [--photos]" >&2; exit 2 ;;
  esac
done
qm=$(realpath build/src/main/quillmarsh 2>/dev/null) || { echo "no build/src/main/quillmarsh: run ./dev build"; exit 2; }
samples=$(realpath .deps/photos 2>/dev/null) || { echo "no .deps/photos: run ./dev setup"; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package time)"; exit 2; }
work=$(mktemp -d ${base:+-p "$base"} -t qm-capture-memory.XXXXXX)
[ $keep -eq 1 ] || trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 TZ=UTC
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/qm-no-bus

lib="$work/library"
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }

make_library() {
  mkdir -p "$lib"/{photos,camera,phone,docs,text,media}
  cp "$samples"/* "$lib/photos/"
  local i=0
  for p in dog eagle giraffe horses person rocket; do
    i=$((i + 1))
    ff -i "$samples/$p.jpg" -vf scale=4032:3024 -q:v 2 "$lib/camera/IMG_$i.jpg"
    exiftool -q -overwrite_original -Make=Canon "-Model=Canon EOS 5D" "-DateTimeOriginal=2019:07:1$i 09:30:00" \
      -GPSLatitude=48.85$i -GPSLatitudeRef=N -GPSLongitude=2.35$i -GPSLongitudeRef=E "$lib/camera/IMG_$i.jpg"
  done
  for p in chelsea coffee astronaut; do
    ff -i "$samples/$p.png" -vf scale=3000:-2 "$lib/camera/$p-large.png"
  done
  for i in 1 2 3; do
    heif-enc -q 80 -o "$lib/phone/IMG_$i.heic" "$lib/camera/IMG_$i.jpg" >/dev/null
    heif-enc -A -q 60 -o "$lib/phone/IMG_$i.avif" "$lib/camera/IMG_$((i + 3)).jpg" >/dev/null
  done
  cp /usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf "$lib/docs/" 2>/dev/null
  find /usr/share/doc -name '*.pdf' -size -8M 2>/dev/null | head -8 | while read -r f; do cp "$f" "$lib/docs/"; done
  find /usr/share/doc/libimage-exiftool-perl/html -maxdepth 1 -name '*.html' 2>/dev/null | head -20 \
    | while read -r f; do cp "$f" "$lib/docs/"; done
  cp /usr/share/common-licenses/* "$lib/text/" 2>/dev/null
  : >"$lib/text/all-copyrights.txt"
  find /usr/share/doc -name copyright | sort | while read -r f; do
    cat "$f" >>"$lib/text/all-copyrights.txt"
    [ "$(stat -c %s "$lib/text/all-copyrights.txt")" -gt 6000000 ] && break
  done
  local tone=(-f lavfi -i "sine=frequency=440:duration=30")
  local picture=(-f lavfi -i "testsrc2=size=1280x720:rate=25:duration=30")
  ff "${picture[@]}" "${tone[@]}" -c:v libx264 -pix_fmt yuv420p -b:v 2000k -c:a aac -shortest "$lib/media/walk.mp4"
  ff "${picture[@]}" "${tone[@]}" -c:v mpeg4 -b:v 1500k -c:a libvorbis -shortest "$lib/media/walk.mkv"
  ff "${tone[@]}" -c:a libvorbis "$lib/media/tone.ogg"
  ff "${tone[@]}" -c:a flac "$lib/media/tone.flac"
  ff "${tone[@]}" -c:a libmp3lame -b:a 192k "$lib/media/tone.mp3" 2>/dev/null
  (cd "$lib/text" && bsdtar --format zip -cf "$lib/docs/licences.zip" .)
}

# scan BINARY PROFILE [LIBRARY]: prints "seconds peak-kB" of one scan into a fresh catalog.
scan() {
  local home="$work/home"
  rm -rf "$home"; mkdir -p "$home"
  HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    /usr/bin/time -f "%e %M" -o "$work/time" "$1" scan "${3:-$lib}" --profile "$2" >/dev/null 2>"$work/err" \
    || { echo "scan failed: $(tail -3 "$work/err")" >&2; }
  cat "$work/time"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# compare LABEL PROFILE [LIBRARY]: the medians of new and old, alternating.
compare() {
  : >"$work/new"; : >"$work/old"
  for _ in $(seq "$runs"); do
    [ -n "$old" ] && scan "$old" "$2" "${3:-}" >>"$work/old"
    scan "$qm" "$2" "${3:-}" >>"$work/new"
  done
  ns=$(cut -d' ' -f1 "$work/new" | median); nm=$(cut -d' ' -f2 "$work/new" | median)
  printf '%-8s new: %6.2f s  peak %6.1f MB' "$1" "$ns" "$(awk -v k="$nm" 'BEGIN { print k / 1024 }')"
  if [ -n "$old" ]; then
    os=$(cut -d' ' -f1 "$work/old" | median); om=$(cut -d' ' -f2 "$work/old" | median)
    printf '  | old: %6.2f s  peak %6.1f MB  | time new/old %.2f, peak new/old %.2f' "$os" \
      "$(awk -v k="$om" 'BEGIN { print k / 1024 }')" "$(awk -v a="$ns" -v b="$os" 'BEGIN { print a / b }')" \
      "$(awk -v a="$nm" -v b="$om" 'BEGIN { print a / b }')"
  fi
  echo
}

make_library
echo "library: $(find "$lib" -type f | wc -l) files, $(du -sm "$lib" | cut -f1) MB"
for profile in standard deep; do
  compare "$profile" "$profile"
done
if [ $photos -eq 1 ]; then
  mkdir -p "$work/large"
  for f in "$lib/photos"/*; do
    b=$(basename "$f"); ff -i "$f" -vf scale=4000:3000 -q:v 2 "$work/large/${b%.*}.jpg"
  done
  echo "photos alone, Standard: $(ls "$lib/photos" | wc -l) sample photos, and the same at 4000x3000"
  compare photos standard "$lib/photos"
  compare large standard "$work/large"
fi
