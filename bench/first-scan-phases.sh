#!/usr/bin/env bash
# first-scan-phases.sh TREE [--old BINARY] [--runs N] [--work DIR]
#
# Where the time of a first quick scan of TREE goes. `quillmarsh scan TREE
# --profile quick` into an empty catalog, as the user runs it, beside
# `find -printf` over the same tree (medians of N alternating runs, with the
# old build between when given: seconds, CPU seconds and peak RSS, each as
# new/old). Then, on a copy of the catalog the last run made, the catalog's
# own work at the scan's end done again one piece at a time with sqlite3,
# each as seconds and as a share of find: the full-text rows made from the
# item rows (into a table of the same definition), every search index that
# a first scan builds at its end (dropped, then built with the catalog's own
# definition, in one rolled-back transaction) and the device's statistics.
# What is left of the scan's time is the walk and the writing of the rows.
# A large TREE gives the figures that matter (the sparse trees of
# bench/bench-tree.py stat like real ones); run it from the
# project's root after ./dev build, on a machine as quiet as it gets.
set -u
tree=""; old=""; runs=3; base=""
while [ $# -gt 0 ]; do
  case "$1" in
    --old) old=$(realpath "$2"); shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --work) base=$2; shift 2 ;;
    -*) echo "usage: $0 TREE [--old BINARY] [--runs N] [--work DIR]" >&2; exit 2 ;;
    *) tree=$(realpath "$1"); shift ;;
  esac
done
[ -d "$tree" ] || { echo "usage: $0 TREE [--old BINARY] [--runs N] [--work DIR]" >&2; exit 2; }
qm=$(realpath build/src/main/quillmarsh 2>/dev/null) || { echo "no build/src/main/quillmarsh: run ./dev build"; exit 2; }
work=$(mktemp -d ${base:+-p "$base"} -t qm-phases.XXXXXX)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 TZ=UTC DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent

calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
home() {
  export HOME="$work/home-$1"; rm -rf "$HOME"; mkdir -p "$HOME"
  export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
}
db() { echo "$XDG_DATA_HOME/Quillmarsh/catalog.sqlite"; }
# The search index file's renewer goes on after the command: nothing of it
# may run beside the next timed command.
settle() { while pgrep -f -- "--renew-search-index $XDG_DATA_HOME/Quillmarsh\$" >/dev/null; do sleep 0.05; done; }
# scanOnce TAG BINARY: one first scan into an empty catalog; appends
# "seconds cpu-seconds peak-KB" to $work/TAG.
scanOnce() {
  home "$1"
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$2" scan "$tree" --profile quick >/dev/null 2>&1
  settle
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time" >>"$work/$1"
}
col() { cut -d' ' -f"$2" "$work/$1" | median; }
seconds() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); calc "($e - $s) / 1e9"; }

echo "== first quick scan of $tree ($(uptime | sed 's/.*load/load/'))"
# One untimed walk first, so that no run pays for reading the folders in.
find "$tree" -printf '%s %T@ %p\n' >/dev/null 2>&1
for _ in $(seq "$runs"); do
  echo "$(seconds find "$tree" -printf '%s %T@ %p\n')" >>"$work/find"
  [ -n "$old" ] && scanOnce old "$old"
  scanOnce new "$qm"
done
f=$(median <"$work/find")
printf '  %-40s %8.3f s\n' "find -printf" "$f"
for tag in old new; do
  [ -s "$work/$tag" ] || continue
  printf '  %-40s %8.3f s  %6.2fx find  %7.2f CPU s  %8d KB peak\n' "first scan ($tag build)" \
    "$(col "$tag" 1)" "$(calc "$(col "$tag" 1) / $f")" "$(col "$tag" 2)" "$(col "$tag" 3)"
done
if [ -s "$work/old" ]; then
  printf '  %-40s %8.2f time  %6.2f CPU  %6.2f peak\n' "new/old" "$(calc "$(col new 1) / $(col old 1)")" \
    "$(calc "$(col new 2) / $(col old 2)")" "$(calc "$(col new 3) / $(col old 3)")"
fi

# The last new run's catalog, its end-of-scan work again.
cp "$(db)" "$work/copy.sqlite"
copy="$work/copy.sqlite"
rows=$(sqlite3 "$copy" 'SELECT count(*) FROM items')
device=$(sqlite3 "$copy" 'SELECT device_id FROM items LIMIT 1')
settings="PRAGMA cache_size=-65536; PRAGMA temp_store=MEMORY; PRAGMA synchronous=NORMAL;"
phase() { # LABEL SQL: seconds of SQL in a rolled-back transaction
  local s
  s=$(seconds sqlite3 "$copy" "$settings BEGIN; $2; ROLLBACK;")
  printf '  %-40s %8.3f s  %6.2fx find\n' "$1" "$s" "$(calc "$s / $f")"
  total=$(calc "$total + $s")
}
echo "== the scan's end again, on a copy of its catalog of $rows rows"
total=0
fts=$(sqlite3 "$copy" "SELECT sql FROM sqlite_master WHERE name='items_fts'" | sed 's/items_fts/phase_fts/')
phase "full-text rows from the item rows" "$fts; INSERT INTO phase_fts(phase_fts, rank) VALUES('hashsize', 67108864); \
INSERT INTO phase_fts(rowid,name,path,ext,kind,meta,tags) SELECT id,name,path,ext,kind,'','' FROM items"
# The indexes a quick first scan leaves out while it writes (the two of
# rows with a hash or a date taken stay: such a scan gives none).
for index in items_dupkey items_firstseen items_kind items_modified items_size; do
  create=$(sqlite3 "$copy" "SELECT sql FROM sqlite_master WHERE name='$index'")
  [ -n "$create" ] && phase "index $index" "DROP INDEX $index; $create"
done
phase "device statistics" "SELECT count(*), sum(CASE WHEN in_archive=0 THEN size ELSE 0 END) FROM items \
WHERE device_id='$device' AND deleted=0"
printf '  %-40s %8.3f s  %6.2fx find\n' "together" "$total" "$(calc "$total / $f")"
s=$(col new 1)
printf '  %-40s %8.3f s  %6.2fx find\n' "left for the walk and the row writes" "$(calc "$s - $total")" \
  "$(calc "($s - $total) / $f")"
