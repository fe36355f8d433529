#!/usr/bin/env python3
"""Generates a tree like /usr/include from fixed seeds (nothing is downloaded).

Into OUTDIR (default /tmp/qlmr-bench/include) it writes about 8,400 header files of
C-like text (comments in English-like words, declarations of made-up identifiers,
macros and structs), 120 MB in all, in about 600 directories three levels deep: a
few large headers and many small ones, as the system's headers come. A stamp file,
written last, names the generator version; a tree with the stamp is left as it is.

Usage: gen_include_tree.py [OUTDIR]
"""

import multiprocessing
import os
import random
import sys

VERSION = "qlmr-bench-include 1"
TOP_DIRECTORIES = 30
DIRECTORIES_BELOW = 19
FILES_PER_DIRECTORY = 14
TOTAL_BYTES = 120_000_000

SYLLABLES = ["al", "be", "co", "de", "el", "fi", "ga", "hi", "io", "ju", "ka", "lo", "mu",
             "ne", "or", "pa", "qu", "ri", "st", "tr", "un", "ve", "wa", "xi", "yo", "ze",
             "buf", "ctx", "dev", "err", "fd", "get", "len", "ptr", "set", "sys", "tbl"]
WORDS = ["the", "of", "a", "is", "for", "this", "returns", "value", "when", "given",
         "structure", "pointer", "buffer", "length", "defined", "function", "must", "be",
         "called", "before", "after", "flag", "set", "that", "holds", "descriptor",
         "kernel", "interface", "compatibility", "deprecated", "version", "option"]
TYPES = ["int", "unsigned int", "long", "size_t", "char *", "const char *", "void *",
         "uint32_t", "int64_t", "struct {}_t *"]


def identifier(rng):
    return "_".join("".join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 3)))
                    for _ in range(rng.randint(1, 3)))


def header(rng, size):
    guard = identifier(rng).upper() + "_H"
    parts = [f"#ifndef {guard}\n#define {guard} 1\n\n"]
    length = len(parts[0])
    while length < size:
        kind = rng.random()
        if kind < 0.25:
            text = "/* " + " ".join(rng.choice(WORDS) for _ in range(rng.randint(6, 30)))
            text += " */\n"
        elif kind < 0.45:
            text = f"#define {identifier(rng).upper()} {rng.randint(0, 65535):#x}\n"
        elif kind < 0.75:
            arguments = ", ".join(f"{rng.choice(TYPES).format(identifier(rng))} {identifier(rng)}"
                                  for _ in range(rng.randint(0, 4)))
            text = f"extern {rng.choice(TYPES).format(identifier(rng))} {identifier(rng)} ({arguments});\n"
        else:
            fields = "".join(f"  {rng.choice(TYPES).format(identifier(rng))} {identifier(rng)};\n"
                             for _ in range(rng.randint(2, 8)))
            text = f"struct {identifier(rng)}\n{{\n{fields}}};\n\n"
        parts.append(text)
        length += len(text)
    parts.append(f"\n#endif /* {guard} */\n")
    return "".join(parts)


def write_directory(task):
    path, seed, sizes = task
    os.makedirs(path, exist_ok=True)
    rng = random.Random(seed)
    for number, size in enumerate(sizes):
        with open(os.path.join(path, f"{identifier(rng)}{number}.h"), "w") as out:
            out.write(header(rng, size))


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else "/tmp/qlmr-bench/include"
    stamp = os.path.join(outdir, "tree.stamp")
    if os.path.exists(stamp) and open(stamp).read().strip() == VERSION:
        return
    rng = random.Random(41)
    directories = [os.path.join(outdir, f"top{t:02d}", f"sub{s:02d}")
                   for t in range(TOP_DIRECTORIES) for s in range(DIRECTORIES_BELOW + 1)]
    count = len(directories) * FILES_PER_DIRECTORY
    # Sizes as headers have them: most small, a few very large.
    weights = [rng.paretovariate(1.2) for _ in range(count)]
    scale = TOTAL_BYTES / sum(weights)
    sizes = [max(200, int(w * scale)) for w in weights]
    tasks = [(directory, 1000 + index,
              sizes[index * FILES_PER_DIRECTORY:(index + 1) * FILES_PER_DIRECTORY])
             for index, directory in enumerate(directories)]
    with multiprocessing.Pool(min(8, os.cpu_count() or 1)) as pool:
        pool.map(write_directory, tasks)
    with open(stamp, "w") as out:
        out.write(VERSION + "\n")


if __name__ == "__main__":
    main()
