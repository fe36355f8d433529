#!/usr/bin/env python3
"""Generates the input of runs_bench.sh: text whose distinct words take at least 4 times
a memory budget, so that neither qlmr nor sort can hold them at once.

From a fixed seed, so every run writes the same bytes. Words are 1 to about 30 letters
and digits of a 32-character alphabet (a byte below 25 of the random stream is a blank,
so lengths fall off geometrically around 9), nearly all of them distinct; every third
block of 16 MiB repeats an earlier one, so a third of the words are met twice. Writes
OUTDIR/runs.txt of at least DISTINCT_MIB of distinct words (default 320), then
OUTDIR/runs.stamp.

Usage: gen_runs_corpus.py OUTDIR [DISTINCT_MIB]
"""

import os
import random
import sys

VERSION = "qlmr-runs-corpus 1"
BLOCK = 16 * 1024 * 1024
SEED = 20261225


def main():
    outdir = sys.argv[1]
    distinct_mib = int(sys.argv[2]) if len(sys.argv) > 2 else 320
    stamp = os.path.join(outdir, "runs.stamp")
    wanted = f"{VERSION} {distinct_mib}\n"
    if os.path.exists(stamp) and open(stamp).read() == wanted:
        return
    os.makedirs(outdir, exist_ok=True)
    alphabet = b"abcdefghijklmnopqrstuvwxyz012345"
    table = bytes(32 if b < 25 else alphabet[b % 32] for b in range(256))
    rng = random.Random(SEED)
    blocks = []
    with open(os.path.join(outdir, "runs.txt"), "wb") as out:
        fresh = 0
        k = 0
        while fresh * BLOCK < distinct_mib * 1024 * 1024:
            if k % 3 == 2:
                out.write(blocks[rng.randrange(len(blocks))])
            else:
                block = rng.randbytes(BLOCK).translate(table) + b"\n"
                blocks.append(block)
                out.write(block)
                fresh += 1
            k += 1
    with open(stamp, "w") as f:
        f.write(wanted)


if __name__ == "__main__":
    main()
