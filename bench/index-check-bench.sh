#!/usr/bin/env bash
# index-check-bench.sh [--sizes "1000000 3000000"] [--work DIR]
#
# `quillmarsh search` for every shape as a whole process over the catalog
# of a scanned tree, with the record beside the search index file that it
# was checked whole and without it (removed before each run, so that the
# search checks the whole file, as every search did before there was a
# record), one after the other, medians of 5: the time until the command
# exits and the CPU time it used (user and system), with the ratios, and the
# load average beside each line. The tree is of sparse files (sizes set by
# truncate, no data blocks) in folders of 100, three levels down, and is
# removed once scanned: the searches read only the catalog.
# Run from the project's root after ./dev build. Nothing here is a test: it
# prints figures.
set -u
sizes="1000000"
base=""
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes=$2; shift 2 ;;
    --work) base=$2; shift 2 ;;
    *) echo "usage: $0 [--sizes \"N ...\"] [--work DIR]" >&2; exit 2 ;;
  esac
done
qm=$(realpath build/src/main/quillmarsh 2>/dev/null) || { echo "no build/src/main/quillmarsh: run ./dev build"; exit 2; }
work=$(mktemp -d ${base:+-p "$base"} -t qm-index-check.XXXXXX)
. "$(dirname "$0")/bench-session.sh"

for n in $sizes; do
  home "$n"
  echo "== $n files: generating, scanning"
  python3 "$(dirname "$0")/bench-tree.py" "$work/tree" "$n"
  "$qm" scan "$work/tree" --profile quick >/dev/null 2>&1
  rm -rf "$work/tree"
  folder="$XDG_DATA_HOME/Quillmarsh"
  # The scan's renewer writes the search index file once the scan has ended.
  while pgrep -f -- "--renew-search-index $folder\$" >/dev/null || [ ! -e "$folder/catalog.search-index" ]; do sleep 0.2; done
  printf '  search index file: %s bytes\n' "$(stat -c %s "$folder/catalog.search-index")"
  python3 - "$qm" "$folder" <<'PY'
import os, statistics, subprocess, sys, time
qm, folder = sys.argv[1], sys.argv[2]
record = os.path.join(folder, "catalog.search-index.checked")
shapes = [("a word", "report"), ("a rare word", "holiday-4711"), ("two words", "report txt"), ("a prefix", "hol*"),
          ("*olida*", "*olida*"), ("ext:pdf", "ext:pdf"), ("kind:image size:>10", "kind:image size:>10"),
          ("a phrase", '"report 1"'), ("a word, one-letter words", "report a e"), ("duplicate:yes", "duplicate:yes"),
          ("singlecopy:yes kind:image", "singlecopy:yes kind:image"), ("a regular expression", "re:^IMG_\\d"),
          ("a typo, tolerance on", "fuzzy:yes reprot")]
def run(q):
    s = time.perf_counter()
    p = subprocess.Popen([qm, "search", q], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, ru = os.wait4(p.pid, 0)
    return (time.perf_counter() - s) * 1000, (ru.ru_utime + ru.ru_stime) * 1000
def load():
    return open("/proc/loadavg").read().split()[0]
run("report")  # the file in the page cache, and its record written
print(f"  {'shape (ms, median of 5)':28} {'with':>7} {'without':>8} {'ratio':>6} {'cpu with':>9} {'without':>8} {'ratio':>6}  load")
walls, cpus = [], []
for name, q in shapes:
    w, o = [], []
    for _ in range(5):
        if os.path.exists(record):
            os.remove(record)
        o.append(run(q))
        w.append(run(q))  # the search before recorded the file
    ww, ow = statistics.median(t for t, _ in w), statistics.median(t for t, _ in o)
    wc, oc = statistics.median(c for _, c in w), statistics.median(c for _, c in o)
    walls.append(ww / ow); cpus.append(wc / oc)
    print(f"  {name:28} {ww:7.1f} {ow:8.1f} {ww / ow:6.2f} {wc:9.1f} {oc:8.1f} {wc / oc:6.2f}  {load()}", flush=True)
print(f"  {'geometric mean of the ratios':28} {'':7} {'':8} {statistics.geometric_mean(walls):6.2f} {'':9} {'':8} "
      f"{statistics.geometric_mean(cpus):6.2f}")
PY
  rm -rf "$HOME"
done
