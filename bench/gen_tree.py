#!/usr/bin/env python3
"""Generates the trees of tree_bench.sh from fixed seeds (nothing is downloaded).

Into OUTDIR (default /tmp/qlmr-bench/trees) it writes:

  wide/   200,000 files of 200 to 600 bytes of English-like text (the text of
          gen_corpus.py) in 2,000 directories: 20 at the top, 99 below each, 100
          files in every one
  deep/   one file of the same text in each of 400 nested directories, the
          deepest more than PATH_MAX (4,096 bytes) below deep/
  small/  the first 2 directories of wide/ again: the reference for peak memory
  trees.stamp  written last, naming the generator version

Every file ends with a line end, so that `cat` joins no two words across files.

Usage: gen_tree.py [OUTDIR] [--force]
"""

import multiprocessing
import os
import random
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_corpus  # noqa: E402  (the English-like text)

VERSION = "qlmr-bench-trees 1"
TOP_DIRECTORIES = 20
DIRECTORIES_BELOW = 99
FILES_PER_DIRECTORY = 100
DEEP_LEVELS = 400
DEEP_NAME = "level-of-tree"  # 400 of them make a path longer than PATH_MAX


def write_directory(task):
    path, seed = task
    os.makedirs(path, exist_ok=True)
    rng = random.Random(seed)
    for number in range(FILES_PER_DIRECTORY):
        data = gen_corpus.text(rng, rng.randint(200, 600))
        with open(os.path.join(path, f"f{number:03d}.txt"), "wb") as f:
            f.write(data)


def wide_tasks(root, tops):
    tasks = []
    for top in range(tops):
        top_path = os.path.join(root, f"d{top:02d}")
        tasks.append((top_path, f"qlmr-tree-{top}"))
        for below in range(DIRECTORIES_BELOW):
            tasks.append((os.path.join(top_path, f"s{below:02d}"), f"qlmr-tree-{top}-{below}"))
    return tasks


def write_deep(root):
    rng = random.Random("qlmr-tree-deep")
    os.makedirs(root, exist_ok=True)
    # Relative steps: the full path of the deepest level is longer than the system takes.
    start = os.getcwd()
    os.chdir(root)
    try:
        for level in range(DEEP_LEVELS):
            with open(f"f{level:03d}.txt", "wb") as f:
                f.write(gen_corpus.text(rng, 300))
            os.mkdir(DEEP_NAME)
            os.chdir(DEEP_NAME)
    finally:
        os.chdir(start)


def main():
    args = [a for a in sys.argv[1:] if a != "--force"]
    outdir = args[0] if args else "/tmp/qlmr-bench/trees"
    stamp = os.path.join(outdir, "trees.stamp")
    if "--force" not in sys.argv and os.path.exists(stamp):
        with open(stamp) as f:
            if f.read().strip() == VERSION:
                print(f"gen_tree: trees in {outdir} are current")
                return
    if os.path.exists(outdir):
        shutil.rmtree(outdir)
    os.makedirs(outdir)
    tasks = wide_tasks(os.path.join(outdir, "wide"), TOP_DIRECTORIES)
    small = [(path.replace("/wide/", "/small/"), seed) for path, seed in tasks[:2]]
    with multiprocessing.Pool() as pool:
        pool.map(write_directory, tasks + small, chunksize=20)
    write_deep(os.path.join(outdir, "deep"))
    with open(stamp, "w") as f:
        f.write(VERSION + "\n")
    print(f"gen_tree: wrote {len(tasks)} directories of {FILES_PER_DIRECTORY} files, "
          f"a tree {DEEP_LEVELS} levels deep and the small reference into {outdir}")


if __name__ == "__main__":
    main()
