#!/usr/bin/env python3
# bench-tree.py DIR FILES [--step N] [--archives]: the benchmarks' tree of
# FILES files in folders of 100 files three levels down, named from a few
# words and extensions. Each file is sparse: its size ((i % 64) * N bytes, N
# 1 unless given) is set by truncate, so the tree holds no data blocks, and
# a quick scan, which reads only names, sizes and dates, sees what it would
# of files written out in full (ten million files would take 40 GB).
# --archives: long folder names and one zip of 20 members in every folder,
# and the files written out, since a standard scan reads what they hold.
import argparse, os, random, zipfile

ap = argparse.ArgumentParser()
ap.add_argument("dir")
ap.add_argument("files", type=int)
ap.add_argument("--step", type=int, default=1)
ap.add_argument("--archives", action="store_true")
a = ap.parse_args()
d, n, archives = a.dir, a.files, a.archives
f = max(1, n // 100)
random.seed(n)
words = ["report", "photo", "holiday", "invoice", "draft", "final", "café", "résumé", "notes", "backup", "IMG", "scan",
         "music", "video", "project"]
exts = ["txt", "jpg", "pdf", "docx", "mp3", "mov", "png", "md", "cpp"]
paths = []
for i in range(f):
    leaf = f"{random.choice(words)}-{i}"
    if archives:
        leaf = os.path.join(f"Quarterly statements and correspondence {i % 7}",
                            f"Scanned originals from the {random.choice(words)} archive {i}")
    p = os.path.join(d, f"a{i%17}", f"b{i%251}", leaf)
    os.makedirs(p, exist_ok=True)
    paths.append(p)
    if archives:
        with zipfile.ZipFile(os.path.join(p, f"bundle-{i}.zip"), "w") as z:
            for k in range(20):
                z.writestr(f"inside/{random.choice(words)} member {k}.{random.choice(exts)}", "x")
for i in range(n - (f if archives else 0)):
    p = os.path.join(paths[i % f], f"{random.choice(words)}_{i}.{random.choice(exts)}")
    size = (i % 64) * a.step
    if archives:
        with open(p, "wb") as fh:
            fh.write(b"x" * size)
    else:
        open(p, "wb").close()
        os.truncate(p, size)
