#!/usr/bin/env bash
# commands-bench.sh [--sizes "100000 300000 1000000"] [--old BINARY] [--only startup|scan|index|search]
#                   [--work DIR] [--tree DIR]
#
# The user's own commands timed as the processes a user runs, beside find
# and updatedb over the same tree in the same run:
#   - start-up: `quillmarsh --help`, `info` and a `search` on a catalog of
#     10,000 files, beside /bin/true and `plocate --help` (median of 30
#     alternating runs; ratios to both) and the shared libraries each maps.
#   - `quillmarsh scan FOLDER --profile quick`: the first scan of a folder on
#     a volume the catalog holds nothing of, beside another catalogued folder
#     of the same volume, and on a volume already holding the other tree's
#     items; then the unchanged rescan and a rescan with 1% of the files
#     touched; the catalog's bytes per item; at the largest size, a first
#     scan of a folder of the smallest size into that catalog, against the
#     same scan into an empty one. After each scan, the time until
#     its search index file was renewed too (in the background, once the
#     command has ended).
#   - `--only search`: `quillmarsh search` for every shape as a whole
#     process (median of 5), beside `plocate -i` over the same tree, in three
#     states: the search index file current, right after a rescan with 1% of
#     the files touched, and right after an import (no waiting for anything
#     the command left running in the background), as a table per state
#     with the ratios to the old build and to plocate; the first scan's
#     time (find's beside it) and peak memory (updatedb's beside it), the
#     catalog's bytes per item and the index file's size, the idle
#     `quillmarsh --headless` anonymous memory 60 s after start, the peak
#     and time of the search index file's renewer rebuilding the file, and
#     for the rescan and the import the command's time, whether it left the
#     index file current (its changes file) and when its renewer ended;
#     with --old, each as new/old.
#     --tree reuses a tree made by an earlier run (its own size; it is
#     touched, not removed).
#   - `quillmarsh index` over a standard scan of a tree with long paths and
#     zip archives (whose members the catalog lists), per 100,000 items.
# At each size, and the exponent of each time between the smallest and the
# largest size (find's beside it). With --old, every timed command runs
# with the other binary too, in pairs, each from the same state (the index
# only up to 100,000 files).
# Trees of folders of 100 files; run from the project's root after
# ./dev build. Nothing here is a test: it prints figures.
set -u
sizes="100000 300000 1000000"
old=""
only=""
base=""
reuse=""
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes=$2; shift 2 ;;
    --old) old=$(realpath "$2"); shift 2 ;;
    --only) only=$2; shift 2 ;;
    --work) base=$2; shift 2 ;;
    --tree) reuse=$(realpath "$2"); shift 2 ;;
    *) echo "usage: $0 [--sizes \"N ...\"] [--old BINARY] [--only startup|scan|index] [--work DIR]" >&2; exit 2 ;;
  esac
done
qm=$(realpath build/src/main/quillmarsh 2>/dev/null) || { echo "no build/src/main/quillmarsh: run ./dev build"; exit 2; }
updatedb=$(command -v updatedb.plocate || command -v updatedb || true)
work=$(mktemp -d ${base:+-p "$base"} -t qm-commands.XXXXXX)
. "$(dirname "$0")/bench-session.sh"
# A copy of a home taken before, to start each of a pair from the same catalog.
restore() { home "$2"; rm -rf "$HOME"; cp -a "$work/home-$1" "$HOME"; }
seconds() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); awk -v a="$s" -v b="$e" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'; }
calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }
median3() { local a b c; a=$(seconds "$@"); b=$(seconds "$@"); c=$(seconds "$@"); printf '%s\n%s\n%s\n' "$a" "$b" "$c" | sort -n | sed -n 2p; }
catalog() { echo "$XDG_DATA_HOME/Quillmarsh"; }
items() { sqlite3 "$(catalog)/catalog.sqlite" 'SELECT count(*) FROM items' 2>/dev/null || echo 0; }
catalogBytes() { du -sb "$(catalog)" | cut -f1; }

# tree DIR FILES [archives]: folders of 100 files three levels down; with
# "archives", long folder names and one zip of 20 members in every folder.
tree() { python3 "$(dirname "$0")/bench-tree.py" "$1" "$2" ${3:+--archives}; }

# A command that changed the catalog leaves the search index file to a
# renewer of its own running in the background: settle waits until none is
# left for this home's catalog, so that nothing of it runs beside the next
# timed command or a copy of the home.
settle() { while pgrep -f -- "--renew-search-index $(catalog)\$" >/dev/null; do sleep 0.02; done; }
# timed ARGS...: sets took to the command's seconds until it exits, and
# renewedAt to the seconds until the search index file is renewed as well (its renewer
# has ended).
timed() {
  local s0 e0 e1
  s0=$(date +%s%N); "$@" >/dev/null 2>&1; e0=$(date +%s%N); settle; e1=$(date +%s%N)
  took=$(awk -v a="$s0" -v b="$e0" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
  renewedAt=$(awk -v a="$s0" -v b="$e1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
}

# pair STATE ARGS...: the command with the old build (when given), then with
# this one, each from a copy of the home STATE; sets s and o to their
# seconds until the command exits, rn and ro to those until the search index
# file was renewed too, and leaves HOME as this build's run left it.
pair() {
  local state=$1; shift
  o=""; ro=""
  if [ -n "$old" ]; then restore "$state" run-old; timed "$old" "$@"; o=$took; ro=$renewedAt; fi
  restore "$state" run-new; timed "$qm" "$@"; s=$took; rn=$renewedAt
}

row() { # LABEL SECONDS OLD FIND UPDATEDB
  local ratio="" u="-"
  [ -n "$3" ] && ratio=$(printf ' (old %.3f s, new/old %.2f)' "$3" "$(calc "$2 / $3")")
  [ "$5" != "-" ] && u=$(printf '%.2f' "$(calc "$2 / $5")")
  printf '  %-44s %8.3f s  %6.2fx find  %6sx updatedb%s\n' "$1" "$2" "$(calc "$2 / $4")" "$u" "$ratio"
}
renewed() { # after a scan row: until its search index file was current too
  printf '  %-44s %8.3f s%s\n' "  and the search index file renewed" "$rn" "${ro:+ (old $ro s)}"
}

# startup: the commands that read little, as whole processes, against the
# cheapest processes there are. Alternating rounds, so load from elsewhere
# falls on every row alike; the first round only warms the caches.
startup() {
  echo "== start-up, whole processes (catalog of 10,000 files)"
  home startup; mkdir -p "$work/startup-tree"; tree "$work/startup-tree" 10000
  "$qm" scan "$work/startup-tree" --profile quick >/dev/null 2>&1; settle
  python3 - "$qm" "$old" <<'PY'
import os, shutil, statistics, subprocess, sys, tempfile, time
qm, old = sys.argv[1], sys.argv[2]
rows = [("/bin/true", ["/bin/true"])]
plocate = shutil.which("plocate")
if plocate:
    rows.append(("plocate --help", [plocate, "--help"]))
for name, program in (("quillmarsh", qm), ("old", old)):
    if program:
        rows += [(f"{name} --help", [program, "--help"]), (f"{name} info", [program, "info"]),
                 (f"{name} search report", [program, "search", "report"])]
def libraries(argv):
    with tempfile.TemporaryDirectory() as d:
        env = dict(os.environ, LD_DEBUG="files", LD_DEBUG_OUTPUT=os.path.join(d, "ld"))
        subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        names = set()
        for f in os.listdir(d):
            for line in open(os.path.join(d, f), errors="replace"):
                if "file=" in line:
                    names.add(line.split("file=", 1)[1].split()[0])
        return len(names)
times = {label: [] for label, _ in rows}
for r in range(31):
    for label, argv in rows:
        t = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if r:
            times[label].append((time.perf_counter() - t) * 1000)
true = statistics.median(times["/bin/true"])
plc = statistics.median(times["plocate --help"]) if plocate else None
print(f"  {'command':<28} {'ms':>8} {'x true':>8} {'x plocate':>10} {'libraries':>10}")
for label, argv in rows:
    m = statistics.median(times[label])
    # A set-group-id program (plocate) runs without the loader's reports.
    n = libraries(argv)
    print(f"  {label:<28} {m:8.1f} {m / true:8.2f} {(m / plc if plc else float('nan')):10.2f} {n if n else '-':>10}")
PY
  rm -rf "$work/startup-tree" "$work"/home-*
}
if [ "$only" = startup ] || [ -z "$only" ]; then startup; fi
[ "$only" = startup ] && exit 0

# The shapes the search command answers, each with plocate's pattern for
# the same question where it has one.
shapes=(
  "a word|report|report"
  "a rare word|holiday-4711|holiday-4711"
  "two words|report txt|"
  "a prefix|hol*|hol"
  "*olida*|*olida*|olida"
  "ext:pdf|ext:pdf|.pdf"
  "kind:image size:>10|kind:image size:>10|"
  "a phrase|\"report 1\"|"
  "a word, one-letter words|report a e|"
  "duplicate:yes|duplicate:yes|"
  "singlecopy:yes kind:image|singlecopy:yes kind:image|"
  "a regular expression|re:^IMG_\\d|"
  "a typo, tolerance on|fuzzy:yes reprot|"
)
# median5 ARGS...: the median of 5 runs of the command, in ms.
median5() {
  python3 - "$@" <<'PY'
import statistics, subprocess, sys, time
t = []
for _ in range(5):
    s = time.perf_counter(); subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL); t.append((time.perf_counter() - s) * 1000)
print(f"{statistics.median(t):.1f}")
PY
}
# searchTimes PROGRAM STATE: every shape's median of 5 runs into ms[STATE|shape|PROGRAM].
declare -A ms
searchTimes() {
  local program=$1 state=$2 line name query pattern
  for line in "${shapes[@]}"; do
    IFS='|' read -r name query pattern <<<"$line"
    ms["$state|$name|$program"]=$(median5 "$program" search "$query")
  done
}
# plocateTimes DB STATE: plocate -i -l 100 for the shapes it has a pattern for.
plocateTimes() {
  local db=$1 state=$2 line name query pattern
  for line in "${shapes[@]}"; do
    IFS='|' read -r name query pattern <<<"$line"
    [ -n "$pattern" ] && [ -n "$db" ] && ms["$state|$name|plocate"]=$(median5 plocate -i -l 100 -d "$db" "$pattern")
  done
}
# ratio A B: A / B, or - when either is missing.
ratio() { if [ -n "$1" ] && [ -n "$2" ]; then printf '%.2f' "$(calc "$1 / $2")"; else printf -- '-'; fi; }
# searchTable STATE: one line per shape, with the ratios to the old build and to plocate.
searchTable() {
  local state=$1 line name query pattern q o p
  echo "  -- $state (ms, median of 5 whole processes; plocate -i -l 100 over the same tree)"
  printf '  %-32s %9s %9s %8s %9s %10s\n' "shape" "new" "old" "new/old" "plocate" "new/plocate"
  for line in "${shapes[@]}"; do
    IFS='|' read -r name query pattern <<<"$line"
    q=${ms["$state|$name|$qm"]:-}; o=${old:+${ms["$state|$name|$old"]:-}}; p=${ms["$state|$name|plocate"]:-}
    printf '  %-32s %9s %9s %8s %9s %10s\n' "$name" "$q" "${o:--}" "$(ratio "$q" "$o")" "${p:--}" "$(ratio "$q" "$p")"
  done
}
# peak KB of a command's run (its resident high-water mark)
peakKB() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }
# measured ARGS...: sets sec to the command's seconds and kb to its peak RSS.
measured() { local r; r=$(/usr/bin/time -f '%e %M' "$@" 2>&1 >/dev/null | tail -1); sec=${r% *}; kb=${r#* }; }
# since NS: the seconds from date +%s%N's NS until now.
since() { awk -v a="$1" -v b="$(date +%s%N)" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'; }
# The anonymous memory of an idle `--headless` 60 s after its start (KB).
idleKB() {
  "$1" --headless >/dev/null 2>&1 &
  local pid=$!; sleep 60
  awk '/^RssAnon/ { print $2 }' "/proc/$pid/status"
  kill "$pid"; wait "$pid" 2>/dev/null
}
if [ "$only" = search ]; then
  declare -A peak idle renew follow
  # Each build keeps a catalog of its own over the same tree. Both start
  # from a current index file; then each build's rescan (and import) is
  # timed right after its own command, one build after the other, while
  # whatever the command left running in the background still runs.
  states=("index file current" "right after a rescan, 1% touched" "right after an import of 1,000 items")
  for n in $sizes; do
    t=${reuse:-$work/tree-$n}
    if [ -z "$reuse" ]; then mkdir -p "$t"; echo "== $n files: generating"; tree "$t" "$n"; sync; fi
    n=$(find "$t" -type f | wc -l)
    db=""
    if command -v plocate >/dev/null && [ -n "$updatedb" ]; then
      db="$work/plocate.db"; upeak=$(calc "$(peakKB "$updatedb" -l 0 -U "$t" -o "$db") / 1024")
    fi
    small="$work/small"; mkdir -p "$small"; [ -e "$small/a0" ] || tree "$small" 1000
    echo "== search at $n files"
    fs=$(median3 find "$t" -printf '%s %T@ %p\n')
    printf '  %-44s %8.3f s\n' "find -printf" "$fs"
    # tag PROGRAM: "new" for this build, "old" for the other one.
    tag() { if [ "$1" = "$qm" ]; then echo new; else echo old; fi; }
    use() { # the home of build $1
      local h="$work/home-search-$(tag "$1")"
      export HOME=$h XDG_DATA_HOME="$h/.local/share" XDG_CONFIG_HOME="$h/.config" XDG_CACHE_HOME="$h/.cache"
    }
    for program in "$qm" $old; do
      # The small drive, exported by this build for its import below.
      home "export"; "$program" scan "$small" --profile quick >/dev/null 2>&1; settle
      "$program" export "$work/small-$(tag "$program").json" --format json >/dev/null 2>&1
      # As another drive's: the same device would be skipped by the import.
      python3 - "$work/small-$(tag "$program").json" <<'PY'
import json, sys, uuid
p = sys.argv[1]; d = json.load(open(p))
for dev in d["devices"]:
    dev.update(id=str(uuid.uuid4()).upper(), label="Backup drive", serial="BENCH-BACKUP", identity_keys=["weak:backup|1|exfat"])
    moved = {}
    for v in dev["volumes"]:
        moved[v["id"]] = str(uuid.uuid4()).upper()
        v.update(id=moved[v["id"]], name="Backup", identity_keys=["weak:backup|1|exfat"])
    for i in dev["items"]:
        i["volume_id"] = moved.get(i["volume_id"], i["volume_id"])
json.dump(d, open(p, "w"))
PY
      home "search-$(tag "$program")"
      s0=$(date +%s%N); measured "$program" scan "$t" --profile quick; peak[$program]=$kb
      printf '  %-44s %8s KB  (%s)\n' "first scan, peak RSS" "${peak[$program]}" "$(tag "$program")"
      printf '  %-44s %8.3f s  %6.2fx find  (%s)\n' "first scan" "$sec" "$(calc "$sec / $fs")" "$(tag "$program")"
      settle
      printf '  %-44s %8.3f s\n' "  and the search index file renewed" "$(since "$s0")"
      f="$(catalog)/catalog.search-index"
      printf '  %-44s %8.1f (index file %s bytes, %.1f per item)\n' "catalog bytes per item" \
        "$(calc "$(catalogBytes) / $(items)")" "$(stat -c %s "$f")" "$(calc "$(stat -c %s "$f") / $(items)")"
      idle[$program]=$(idleKB "$program")
      printf '  %-44s %8s KB  (%s)\n' "idle --headless, anonymous after 60 s" "${idle[$program]}" "$(tag "$program")"
      settle
      # The automatic backup the idle instance made is a copy of the whole
      # catalog: at 10M items, gigabytes nothing below reads.
      rm -rf "$(catalog)/Backups"
      # The renewer's whole rebuild of the search index file, in the foreground.
      rm -f "$(catalog)/catalog.search-index"
      measured "$program" --renew-search-index "$(catalog)"; renew[$program]=$kb
      printf '  %-44s %8s KB  %8.3f s  (%s)\n' "search index file renewer, peak RSS" "${renew[$program]}" "$sec" "$(tag "$program")"
    done
    # Index file current: the builds alternate shape by shape.
    for program in "$qm" $old; do use "$program"; settle; done
    plocateTimes "$db" "${states[0]}"
    for line in "${shapes[@]}"; do
      IFS='|' read -r name query pattern <<<"$line"
      for program in "$qm" $old; do use "$program"; ms["${states[0]}|$name|$program"]=$(median5 "$program" search "$query"); done
    done
    find "$t" -type f | awk 'NR % 100 == 0' | xargs -d '\n' touch
    [ -n "$db" ] && "$updatedb" -l 0 -U "$t" -o "$db"
    plocateTimes "$db" "${states[1]}"
    # followed PROGRAM WHAT ARGS...: the changing command, then every shape's
    # search at once; into follow[WHAT|PROGRAM] the command's seconds, the
    # changes file it wrote (so that the index file served its result when
    # it ended), and the seconds until its renewer had ended too.
    followed() {
      local program=$1 what=$2 s0 took changes; shift 2
      touch "$work/mark"; s0=$(date +%s%N); "$program" "$@" >/dev/null 2>&1; took=$(since "$s0")
      changes=$(find "$(catalog)" -maxdepth 1 -name catalog.search-index.changes -newer "$work/mark" -printf '%s')
      searchTimes "$program" "$what"
      settle
      if [ -n "$changes" ]; then changes="written ($changes bytes)"; else changes="not written"; fi
      follow["$what|$program"]=$(printf '%8.3f s, changes file %s, renewer ended at %.3f s' "$took" "$changes" "$(since "$s0")")
    }
    for program in "$qm" $old; do
      use "$program"
      followed "$program" "${states[1]}" scan "$t" --profile quick
    done
    plocateTimes "$db" "${states[2]}"
    for program in "$qm" $old; do
      use "$program"
      followed "$program" "${states[2]}" import "$work/small-$(tag "$program").json"
    done
    echo "  new: $qm${old:+, old: $old}"
    for state in "${states[@]}"; do searchTable "$state"; done
    echo "== following a change at $n files (the command; its renewer ran beside the searches)"
    for state in "${states[@]:1}"; do
      for program in "$qm" $old; do printf '  %-44s %s\n' "$state, $(tag "$program")" "${follow["$state|$program"]}"; done
    done
    echo "== memory at $n files (goals: first scan 300 MB beside updatedb's ${upeak:-?} MB, idle 150 MB)"
    for program in "$qm" $old; do
      printf '  %-44s %8.1f MB\n' "first scan, peak RSS, $(tag "$program")" "$(calc "${peak[$program]} / 1024")"
      printf '  %-44s %8.1f MB\n' "idle, anonymous at 60 s, $(tag "$program")" "$(calc "${idle[$program]} / 1024")"
      printf '  %-44s %8.1f MB\n' "renewer, peak RSS, $(tag "$program")" "$(calc "${renew[$program]} / 1024")"
    done
    if [ -n "$old" ]; then
      printf '  %-44s %8.2f\n' "first scan peak, new/old" "$(calc "${peak[$qm]} / ${peak[$old]}")"
      printf '  %-44s %8.2f\n' "idle anonymous, new/old" "$(calc "${idle[$qm]} / ${idle[$old]}")"
      printf '  %-44s %8.2f\n' "renewer peak, new/old" "$(calc "${renew[$qm]} / ${renew[$old]}")"
    fi
    rm -rf "$work"/home-* "$work"/small*.json
  done
  exit 0
fi

declare -A firstAt findAt indexAt
for n in $sizes; do
  if [ "$only" != index ]; then
    t="$work/tree-$n"; other="$work/other-$n"; mkdir -p "$t" "$other"
    echo "== $n files: generating"; tree "$t" "$n"; tree "$other" "$n"; sync
    f=$(median3 find "$t" -printf '%s %T@ %p\n')
    u="-"; [ -n "$updatedb" ] && u=$(median3 "$updatedb" -l 0 -U "$t" -o "$work/plocate.db")
    findAt[$n]=$f
    printf '  %-44s %8.3f s\n' "find -printf" "$f"
    [ "$u" != "-" ] && printf '  %-44s %8.3f s\n' "updatedb" "$u"

    home empty
    pair empty scan "$t" --profile quick
    firstAt[$n]=$s
    row "first scan, empty volume" "$s" "$o" "$f" "$u"
    renewed
    printf '  %-44s %8.1f\n' "catalog bytes per item" "$(calc "$(catalogBytes) / $(items)")"
    rm -rf "$work/home-scanned"; cp -a "$HOME" "$work/home-scanned"
    # At the largest size: a folder of the smallest size added to this
    # catalog, against the same scan into an empty one.
    if [ "$n" = "${sizes##* }" ] && [ "$n" != "${sizes%% *}" ]; then
      lo=${sizes%% *}; add="$work/add-$lo"; mkdir -p "$add"; tree "$add" "$lo"; sync
      fa=$(median3 find "$add" -printf '%s %T@ %p\n')
      home addEmpty
      pair addEmpty scan "$add" --profile quick; ae=$s
      row "first scan of a folder of $lo, empty catalog" "$s" "$o" "$fa" "-"
      pair scanned scan "$add" --profile quick
      row "the same into the catalog of $n" "$s" "$o" "$fa" "-"
      printf '  %-44s %8.2f (goal at most 1.5)\n' "  against the empty catalog" "$(calc "$s / $ae")"
      rm -rf "$add"
    fi
    pair scanned scan "$t" --profile quick
    row "unchanged rescan" "$s" "$o" "$f" "$u"
    renewed
    find "$t" -type f | awk 'NR % 100 == 0' | xargs -d '\n' touch
    pair scanned scan "$t" --profile quick
    row "rescan, 1% touched" "$s" "$o" "$f" "$u"
    renewed

    # Beside another folder of the same volume: a small one, and the other
    # tree of the same size (the volume then already holds N items).
    home beside; mkdir -p "$work/small"; tree "$work/small" 1000
    "$qm" scan "$work/small" --profile quick >/dev/null 2>&1; settle
    pair beside scan "$t" --profile quick
    row "first scan beside a folder of 1,000" "$s" "$o" "$f" "$u"
    renewed
    home holding; "$qm" scan "$other" --profile quick >/dev/null 2>&1; settle
    pair holding scan "$t" --profile quick
    row "first scan, volume holding $n others" "$s" "$o" "$f" "$u"
    renewed
    rm -rf "$t" "$other" "$work/small" "$work"/home-*
  fi

  if [ "$only" != scan ]; then
    t="$work/archives-$n"; mkdir -p "$t"
    echo "== meaning index over $n files with long paths and zips"; tree "$t" "$n" archives; sync
    home index; "$qm" scan "$t" --profile standard >/dev/null 2>&1; settle
    eligible=$(sqlite3 "$(catalog)/catalog.sqlite" 'SELECT count(*) FROM items WHERE deleted=0 AND is_dir=0 AND in_archive=0')
    printf '  %-44s %8d of %d rows\n' "eligible files" "$eligible" "$(items)"
    # The old build's pages grow with what is done: beyond 100,000 files
    # its run takes too long to wait for.
    keep=$old; [ "$n" -gt 100000 ] && old=""
    pair index index
    old=$keep
    indexAt[$n]=$s
    row "quillmarsh index" "$s" "$o" "$(median3 find "$t" -printf '%s %T@ %p\n')" "-"
    printf '  %-44s %8.2f s (goal 15)\n' "per 100,000 items" "$(calc "$s * 100000 / $eligible")"
    rm -rf "$t" "$work"/home-*
  fi
done

lo=${sizes%% *}; hi=${sizes##* }
if [ "$lo" != "$hi" ]; then
  e() { calc "log($2 / $1) / log($hi / $lo)"; }
  echo "== exponents between $lo and $hi files"
  [ -n "${firstAt[$hi]:-}" ] && printf '  first scan %s (find %s; goal at most 1.05)\n' \
    "$(e "${firstAt[$lo]}" "${firstAt[$hi]}")" "$(e "${findAt[$lo]}" "${findAt[$hi]}")"
  [ -n "${indexAt[$hi]:-}" ] && printf '  quillmarsh index %s\n' "$(e "${indexAt[$lo]}" "${indexAt[$hi]}")"
fi
