#!/usr/bin/env bash
# idle-memory-bench.sh --tree DIR [--old BINARY] [--runs N] [--work DIR]
#
# The memory of the long-running program as a user meets it, on a catalog
# of the tree DIR (a first quick scan of it into a fresh home, made once per
# build): each run copies that home and starts `quillmarsh --headless` on
# it, the instance's first start after the scan, whose automatic backup runs
# about 20 s in; the scan's renewer has left the search index file current.
# Its anonymous memory (RssAnon) and file pages (RssFile) are read every
# 0.2 s up to 60 s: printed are the anonymous memory at 60 s and the
# highest seen, with the file pages at 60 s, the seconds until it maps the
# index file (its searches answer from memory from then on, SQL's before)
# and its CPU seconds in those 60 s. Then the
# `backup` command on a fresh copy: its seconds, peak RSS and highest
# anonymous memory (read every 0.1 s). With --old the builds alternate run
# by run, each from a copy of its own scan, and each figure's median is
# given as new/old. The load (uptime) is printed with every run: the
# machine may be shared. Run from the project's root after ./dev build.
# Nothing here is a test: it prints figures.
set -u
tree=""
old=""
runs=6
base=""
while [ $# -gt 0 ]; do
  case "$1" in
    --tree) tree=$(realpath "$2"); shift 2 ;;
    --old) old=$(realpath "$2"); shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --work) base=$2; shift 2 ;;
    *) echo "usage: $0 --tree DIR [--old BINARY] [--runs N] [--work DIR]" >&2; exit 2 ;;
  esac
done
[ -n "$tree" ] || { echo "usage: $0 --tree DIR [--old BINARY] [--runs N] [--work DIR]" >&2; exit 2; }
qm=$(realpath build/src/main/quillmarsh 2>/dev/null) || { echo "no build/src/main/quillmarsh: run ./dev build"; exit 2; }
work=$(mktemp -d ${base:+-p "$base"} -t qm-idle.XXXXXX)
bus=""
trap '[ -n "$bus" ] && kill "$bus" 2>/dev/null; rm -rf "$work"' EXIT
eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | { read -r a; read -r p; echo "export DBUS_SESSION_BUS_ADDRESS='$a'; bus=$p"; })"

tag() { if [ "$1" = "$qm" ]; then echo new; else echo old; fi; }
home() {
  export HOME="$work/$1" XDG_DATA_HOME="$work/$1/.local/share" XDG_CONFIG_HOME="$work/$1/.config" XDG_CACHE_HOME="$work/$1/.cache"
}
# A fresh copy of build $1's scanned home, as the home of what runs next.
fresh() { rm -rf "$work/run"; cp -a "$work/scanned-$(tag "$1")" "$work/run"; sync; home run; }
field() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$2/status" 2>/dev/null; }
load() { uptime | sed 's/.*load average: //'; }
# User and system CPU seconds of process $1 so far.
cpu() { awk -v hz="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); printf "%.2f", ($12 + $13) / hz }' "/proc/$1/stat"; }
index="Quillmarsh/catalog.search-index"
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

builds=("$qm" ${old:+"$old"})
for b in "${builds[@]}"; do
  home "scanned-$(tag "$b")"; mkdir -p "$HOME"
  echo "== first scan of $tree ($(tag "$b"))"
  "$b" scan "$tree" --profile quick >/dev/null 2>&1
  # The index file's renewer the scan left running in the background.
  while pgrep -f -- "--renew-search-index $XDG_DATA_HOME/Quillmarsh\$" >/dev/null; do sleep 0.1; done
done

declare -A figures
note() { figures["$1|$2"]+="$3 "; }
for r in $(seq 1 "$runs"); do
  for b in "${builds[@]}"; do
    t=$(tag "$b")
    fresh "$b"
    start=$(date +%s%N)
    "$b" --headless >/dev/null 2>&1 &
    pid=$!; high=0; ready=""
    while now=$(date +%s%N); [ "$now" -lt $((start + 60000000000)) ]; do
      a=$(field RssAnon $pid); [ -n "$a" ] && [ "$a" -gt "$high" ] && high=$a
      if [ -z "$ready" ] && grep -q "$XDG_DATA_HOME/$index\$" "/proc/$pid/maps" 2>/dev/null; then
        ready=$(awk -v a="$start" -v b="$now" 'BEGIN { printf "%.2f", (b - a) / 1e9 }')
      fi
      sleep 0.2
    done
    anon=$(field RssAnon $pid); file=$(field RssFile $pid); used=$(cpu $pid)
    kill "$pid"; wait "$pid" 2>/dev/null
    printf '  run %d %s  idle at 60 s: anonymous %6.1f MB, file pages %6.1f MB; highest anonymous %6.1f MB  (load %s)\n' \
      "$r" "$t" "$(awk "BEGIN { print $anon / 1024 }")" "$(awk "BEGIN { print $file / 1024 }")" \
      "$(awk "BEGIN { print $high / 1024 }")" "$(load)"
    printf '  run %d %s  searches from memory after %s s; CPU in the first 60 s %6.2f s\n' "$r" "$t" "${ready:-never}" "$used"
    note idle "$t" "$anon"; note idlefile "$t" "$file"; note idlehigh "$t" "$high"
    note ready "$t" "${ready:-60}"; note cpu "$t" "$used"

    fresh "$b"
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/peak" "$b" backup >/dev/null 2>&1 &
    timer=$!; high=0
    while kill -0 "$timer" 2>/dev/null; do
      pid=$(pgrep -P "$timer" | head -1)
      a=$([ -n "$pid" ] && field RssAnon "$pid"); [ -n "$a" ] && [ "$a" -gt "$high" ] && high=$a
      sleep 0.1
    done
    wait "$timer"; code=$?
    secs=$(awk -v a="$start" -v b="$(date +%s%N)" 'BEGIN { printf "%.2f", (b - a) / 1e9 }')
    hwm=$(tail -1 "$work/peak")
    printf '  run %d %s  backup command (exit %d): %6.2f s, peak RSS %6.1f MB, highest anonymous %6.1f MB  (load %s)\n' \
      "$r" "$t" "$code" "$secs" "$(awk "BEGIN { print $hwm / 1024 }")" "$(awk "BEGIN { print $high / 1024 }")" "$(load)"
    note backupsecs "$t" "$secs"; note backuppeak "$t" "$hwm"; note backupanon "$t" "$high"
  done
done

echo "== medians of $runs runs"
for k in "idle|idle at 60 s, anonymous (KB)" "idlefile|idle at 60 s, file pages (KB)" \
         "idlehigh|highest anonymous of the instance (KB)" "ready|searches from memory after (s)" \
         "cpu|CPU seconds in the first 60 s" "backupsecs|backup command (s)" \
         "backuppeak|backup command, peak RSS (KB)" "backupanon|backup command, highest anonymous (KB)"; do
  key=${k%%|*}; name=${k#*|}
  n=$(tr ' ' '\n' <<<"${figures[$key|new]}" | grep . | median)
  if [ -n "$old" ]; then
    o=$(tr ' ' '\n' <<<"${figures[$key|old]}" | grep . | median)
    printf '  %-42s new %10s  old %10s  new/old %s\n' "$name" "$n" "$o" "$(awk "BEGIN { printf \"%.2f\", $n / $o }")"
  else
    printf '  %-42s new %10s\n' "$name" "$n"
  fi
done
