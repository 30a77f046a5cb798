#!/usr/bin/env python3
# sparse-tree.py DIR FILES [STEP]: the benchmarks' tree of FILES files in
# folders of 100 files three levels down, named from a few words and
# extensions. Each file is sparse: its size ((i % 64) * STEP bytes, STEP 1
# unless given) is set by truncate, so the tree holds no data blocks, and a
# quick scan, which reads only names, sizes and dates, sees what it would
# of files written out in full.
import os, random, sys

d, n = sys.argv[1], int(sys.argv[2])
step = int(sys.argv[3]) if len(sys.argv) > 3 else 1
f = max(1, n // 100)
random.seed(n)
words = ["report", "photo", "holiday", "invoice", "draft", "final", "café", "résumé", "notes", "backup", "IMG", "scan",
         "music", "video", "project"]
exts = ["txt", "jpg", "pdf", "docx", "mp3", "mov", "png", "md", "cpp"]
paths = []
for i in range(f):
    p = os.path.join(d, f"a{i%17}", f"b{i%251}", f"{random.choice(words)}-{i}")
    os.makedirs(p, exist_ok=True)
    paths.append(p)
for i in range(n):
    p = os.path.join(paths[i % f], f"{random.choice(words)}_{i}.{random.choice(exts)}")
    open(p, "wb").close()
    os.truncate(p, (i % 64) * step)
