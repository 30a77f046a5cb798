#!/usr/bin/env bash
# renewer-bench.sh [--sizes "1000000 3000000"] [--catalog DIR]... [--old BINARY] [--runs N] [--work DIR]
#
# The search index file's renewer as the user's process runs it in the
# background after a command (`quillmarsh --renew-search-index FOLDER`),
# rebuilding the whole file from the catalog: its time (wall, and processor
# time of all its threads), its peak resident memory, and its peak anonymous
# memory (sampled from /proc every 10 ms), the median of --runs runs each
# (3 unless given), beside the index file's size. With --old, the other
# build runs on the same catalog too, the two alternating run by run, with
# their ratios new/old, and whether both wrote the same bytes. The load
# average is printed beside each run: other work on the machine slows the
# renewer, which runs at nice 10.
#
# Each --sizes N is a catalog of a quick scan of a tree of N sparse files
# (folders of 100 files three levels down, as commands-bench.sh makes
# them); the tree is removed once scanned, since a tree of millions of
# files holds as many inodes. --catalog DIR takes an existing catalog
# folder instead (its index file is rewritten). Run from the project's root
# after ./dev build. Nothing here is a test: it prints figures.
set -u
sizes=""
catalogs=()
old=""
runs=3
base=""
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes=$2; shift 2 ;;
    --catalog) catalogs+=("$(realpath "$2")"); shift 2 ;;
    --old) old=$(realpath "$2"); shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --work) base=$2; shift 2 ;;
    *) echo "usage: $0 [--sizes \"N ...\"] [--catalog DIR]... [--old BINARY] [--runs N] [--work DIR]" >&2; exit 2 ;;
  esac
done
[ -z "$sizes" ] && [ ${#catalogs[@]} -eq 0 ] && sizes="1000000"
qm=$(realpath build/src/main/quillmarsh 2>/dev/null) || { echo "no build/src/main/quillmarsh: run ./dev build"; exit 2; }
work=$(mktemp -d ${base:+-p "$base"} -t qm-renewer.XXXXXX)
. "$(dirname "$0")/bench-session.sh"

tree() { python3 "$(dirname "$0")/bench-tree.py" "$1" "$2" --step 1000; }

# measure.py PROGRAM FOLDER: one renewer run from no index file; prints
# "wall cpu peakKB peakAnonKB load".
cat >"$work/measure.py" <<'PY'
import os, sys, time
program, folder = sys.argv[1], sys.argv[2]
index = os.path.join(folder, "catalog.search-index")
if os.path.exists(index):
    os.remove(index)
load = open("/proc/loadavg").read().split()[0]
t0 = time.monotonic()
pid = os.fork()
if pid == 0:
    os.execv(program, [program, "--renew-search-index", folder])
anon = 0
while True:
    done, status, usage = os.wait4(pid, os.WNOHANG)
    if done:
        break
    try:
        for line in open(f"/proc/{pid}/status"):
            if line.startswith("RssAnon:"):
                anon = max(anon, int(line.split()[1]))
    except OSError:
        pass
    time.sleep(0.01)
wall = time.monotonic() - t0
if os.waitstatus_to_exitcode(status) != 0 or not os.path.exists(index):
    print("failed", file=sys.stderr); sys.exit(1)
print(f"{wall:.3f} {usage.ru_utime + usage.ru_stime:.3f} {usage.ru_maxrss} {anon} {load}")
PY

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
calc() { awk "BEGIN { printf \"%.2f\", $1 }"; }

# bench LABEL FOLDER: the runs, alternating, and the medians.
bench() {
  local label=$1 folder=$2 programs=("$qm") r p out
  [ -n "$old" ] && programs+=("$old")
  declare -A wall cpu peak anon
  echo "== renewer at $label ($(sqlite3 "$folder/catalog.sqlite" 'SELECT count(*) FROM items' 2>/dev/null) items)"
  for ((r = 1; r <= runs; r++)); do
    for p in "${programs[@]}"; do
      out=$(python3 "$work/measure.py" "$p" "$folder") || { echo "  $p failed"; continue; }
      read -r w c k a l <<<"$out"
      wall[$p]+="$w "; cpu[$p]+="$c "; peak[$p]+="$k "; anon[$p]+="$a "
      printf '  run %d %-4s %8.3f s wall %8.3f s cpu %8d KB peak %8d KB anon  (load %s)\n' "$r" \
        "$([ "$p" = "$qm" ] && echo new || echo old)" "$w" "$c" "$k" "$a" "$l"
      cp "$folder/catalog.search-index" "$work/index-$([ "$p" = "$qm" ] && echo new || echo old)"
    done
  done
  printf '  index file %d bytes\n' "$(stat -c %s "$folder/catalog.search-index")"
  for p in "${programs[@]}"; do
    local tag; tag=$([ "$p" = "$qm" ] && echo new || echo old)
    eval "m_w_$tag=$(tr ' ' '\n' <<<"${wall[$p]}" | grep . | median)"
    eval "m_c_$tag=$(tr ' ' '\n' <<<"${cpu[$p]}" | grep . | median)"
    eval "m_k_$tag=$(tr ' ' '\n' <<<"${peak[$p]}" | grep . | median)"
    eval "m_a_$tag=$(tr ' ' '\n' <<<"${anon[$p]}" | grep . | median)"
    eval "printf '  median %-4s %8.3f s wall %8.3f s cpu %8.1f MB peak %8.1f MB anon\n' $tag \$m_w_$tag \$m_c_$tag \$(calc \"\$m_k_$tag / 1024\") \$(calc \"\$m_a_$tag / 1024\")"
  done
  if [ -n "$old" ]; then
    printf '  new/old     %8s wall   %8s cpu   %8s peak   %8s anon\n' "$(calc "$m_w_new / $m_w_old")" \
      "$(calc "$m_c_new / $m_c_old")" "$(calc "$m_k_new / $m_k_old")" "$(calc "$m_a_new / $m_a_old")"
    if cmp -s "$work/index-new" "$work/index-old"; then echo "  both wrote the same bytes"; else echo "  the files DIFFER"; fi
  fi
}

for n in $sizes; do
  home "scan-$n"; mkdir -p "$work/tree"; echo "== $n files: generating and scanning"
  tree "$work/tree" "$n"
  "$qm" scan "$work/tree" --profile quick >/dev/null 2>&1
  rm -rf "$work/tree"
  while pgrep -f -- "--renew-search-index $XDG_DATA_HOME/Quillmarsh\$" >/dev/null; do sleep 0.1; done
  bench "$n files" "$XDG_DATA_HOME/Quillmarsh"
  rm -rf "$HOME"
done
for c in "${catalogs[@]}"; do
  bench "$c" "$c"
done
