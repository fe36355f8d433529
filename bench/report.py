#!/usr/bin/env python3
"""Turns the raw results of run_bench.sh into the table of medians, the ratios with
their targets, and the checks of the word lists. Exits 1 when anything fails.

Usage: report.py WORKDIR   (the QLMR_BENCH_DIR of run_bench.sh)
"""

import json
import os
import re
import statistics
import sys

MIB = 1024 * 1024

# name, input, what was run (as in the README table)
ROWS = [
    ("english_qlmr", "1", "qlmr --jobs=1 -q -d english.txt"),
    ("english_jobs", "1", "qlmr --jobs=J -q -d english.txt"),
    ("english_pipeline", "1", "tr -cs '\\041-\\377' '\\n' | awk 'length >= 4' | sort -u"),
    ("english_python", "1", "python3 bench/words_regex.py english.txt"),
    ("english_cat", "1", "cat english.txt > /dev/null"),
    ("english_wc", "1", "wc -l english.txt"),
    ("many_qlmr", "2", "qlmr --jobs=1 -q -d '*'"),
    ("many_jobs", "2", "qlmr --jobs=J -q -d '*'"),
    ("many_cat", "2", "cat -- * > /dev/null"),
    ("random_qlmr", "3", "qlmr --jobs=1 -q -d random.bin"),
    ("options_qlmr", "4", "qlmr --jobs=1 -q -d -i -g -o english.txt"),
    ("small_qlmr", "1 MiB", "qlmr --jobs=1 -q -d small.txt"),
    ("english_quiet", "1", "qlmr --jobs=1 -q -d english.txt > file"),
    ("english_progress", "1", "qlmr --jobs=1 -d english.txt > file (progress texts)"),
    ("many_quiet", "2", "qlmr --jobs=1 -q -d '*' > file"),
    ("many_progress", "2", "qlmr --jobs=1 -d '*' > file (progress texts)"),
]


def load(results, name):
    times = []
    for entry in os.listdir(results):
        if entry.startswith(name + ".") and entry.endswith(".json"):
            with open(os.path.join(results, entry)) as f:
                times += json.load(f)["results"][0]["times"]
    wall = statistics.median(times)
    with open(os.path.join(results, name + ".time")) as f:
        log = f.read()
    user = [float(v) for v in re.findall(r"User time \(seconds\): ([\d.]+)", log)]
    system = [float(v) for v in re.findall(r"System time \(seconds\): ([\d.]+)", log)]
    rss = [int(v) for v in re.findall(r"Maximum resident set size \(kbytes\): (\d+)", log)]
    cpu = statistics.median(u + s for u, s in zip(user, system))
    return {"wall": wall, "cpu": cpu, "rss": statistics.median(rss) * 1024, "runs": len(rss)}


def word_lines(path):
    """The word lines of a word list: between the empty line that ends the header and
    the empty line that opens the footer, CR removed."""
    with open(path, "rb") as f:
        lines = f.read().replace(b"\r", b"").split(b"\n")
    start = lines.index(b"") + 1
    end = lines.index(b"", start) if b"" in lines[start:] else len(lines)
    return lines[start:end]


def footer_number(path, label):
    with open(path, "rb") as f:
        match = re.search(label.encode() + rb" : (\d+)", f.read())
    return int(match.group(1)) if match else None


def read_lines(path):
    with open(path, "rb") as f:
        return f.read().split(b"\n")[:-1]


def main():
    work = sys.argv[1]
    results = os.path.join(work, "results")
    out = os.path.join(work, "out")
    data = {name: load(results, name) for name, _, _ in ROWS}
    sizes = {"1": os.path.getsize(os.path.join(work, "english.txt"))}
    many = os.path.join(work, "many")
    sizes["2"] = sum(e.stat().st_size for e in os.scandir(many))
    sizes["4"] = sizes["1"]
    sizes["1 MiB"] = os.path.getsize(os.path.join(work, "small.txt"))

    # The threads of the *_jobs rows: the processors, at most 8 (as run_bench.sh gives).
    jobs = min(os.cpu_count() or 1, 8)
    print(f"{os.cpu_count()} processors, J = {jobs}; load average "
          f"{' '.join(f'{v:.2f}' for v in os.getloadavg())} at the end.")
    print(f"Medians of {data['english_qlmr']['runs']} runs; LC_ALL=C; input 1 = "
          f"{sizes['1'] / MIB:.0f} MiB in one file, input 2 = {sizes['2'] / MIB:.1f} MiB in "
          f"{len(os.listdir(many))} files, input 3 = 64 MiB of random bytes, input 4 = "
          f"input 1 with -i -g -o.")
    print()
    print("| Input | Command | Wall (s) | CPU user+sys (s) | Peak RSS (MiB) | MiB/s |")
    print("|---|---|---:|---:|---:|---:|")
    for name, source, text in ROWS:
        row = data[name]
        speed = f"{sizes[source] / MIB / row['wall']:.0f}" if source in sizes else ""
        # A bar inside a table cell needs its backslash, also within code.
        command = text.replace("|", "\\|")
        print(f"| {source} | `{command}` | {row['wall']:.3f} | {row['cpu']:.2f} | "
              f"{row['rss'] / MIB:.2f} | {speed} |")

    failed = False
    checks = []

    def ratio(text, value, target, ok):
        nonlocal failed
        failed |= not ok
        checks.append((text, value, target, "PASS" if ok else "FAIL"))

    wall = {name: row["wall"] for name, row in data.items()}
    speedup = wall["english_pipeline"] / wall["english_qlmr"]
    ratio("input 1: pipeline / qlmr -q -d (wall)", f"{speedup:.1f}x", ">= 14x", speedup >= 14)
    speedup = wall["english_python"] / wall["english_qlmr"]
    ratio("input 1: Python / qlmr -q -d (wall)", f"{speedup:.1f}x", ">= 7x", speedup >= 7)
    slowdown = wall["many_qlmr"] / wall["many_cat"]
    ratio("input 2: qlmr -q -d '*' / cat -- * (wall)", f"{slowdown:.2f}x", "<= 1.4x",
          slowdown <= 1.4)
    slowdown = wall["options_qlmr"] / wall["english_qlmr"]
    ratio("input 4 / input 1 (-i -g -o cost, wall)", f"{slowdown:.2f}x", "<= 1.3x",
          slowdown <= 1.3)
    processed = footer_number(os.path.join(out, "random.lst"), "Bytes processed")
    ratio("input 3: Bytes processed (full table stops the read)",
          f"{processed} ({(processed or 0) / MIB:.2f} MiB)", "< 2 MiB",
          processed is not None and processed < 2 * MIB)
    rss = data["english_qlmr"]["rss"]
    ratio("input 1: peak RSS of qlmr -q -d", f"{rss / MIB:.2f} MiB", "<= 6 MiB", rss <= 6 * MIB)
    growth = rss - data["small_qlmr"]["rss"]
    ratio("peak RSS: input 1 - 1 MiB file", f"{growth / MIB:+.2f} MiB", "<= 0.5 MiB",
          abs(growth) <= MIB / 2)
    slowdown = wall["english_progress"] / wall["english_quiet"]
    ratio("input 1: without -q / with -q (wall)", f"{slowdown:.2f}x", "<= 1.1x",
          slowdown <= 1.10)
    # Threads: on 8 processors or more the target holds as it is; on fewer, the speedup
    # is given per thread, against the target's share per thread.
    speedup = wall["english_qlmr"] / wall["english_jobs"]
    if jobs >= 8:
        ratio("input 1: --jobs=1 / --jobs=J (wall)", f"{speedup:.1f}x", ">= 2.5x", speedup >= 2.5)
    else:
        ratio(f"input 1: --jobs=1 / --jobs={jobs} (wall), per thread", f"{speedup / jobs:.2f}x",
              ">= 0.31x", speedup / jobs >= 2.5 / 8)
    speedup = wall["many_qlmr"] / wall["many_jobs"]
    checks.append(("input 2: --jobs=1 / --jobs=J (wall)", f"{speedup:.1f}x", "none", "-"))
    growth = data["english_jobs"]["rss"] / data["english_qlmr"]["rss"]
    ratio("input 1: peak RSS --jobs=J / --jobs=1", f"{growth:.2f}x", "<= 1.5x", growth <= 1.5)
    # The lists differ only in their clock times and their names.
    def list_body(name):
        return [line for line in read_lines(os.path.join(out, name))
                if b"Process " not in line and b"Output file" not in line]
    same = list_body("english-jobs.lst") == list_body("english.lst")
    ratio("input 1: --jobs=J list = --jobs=1 list", "same" if same else "differ", "equal", same)
    # Over 20,000 small files the progress texts are console writes for every file and
    # every stored word, each of which must reach the screen at once; the figure is kept
    # to be watched, with no target.
    slowdown = wall["many_progress"] / wall["many_quiet"]
    checks.append(("input 2: without -q / with -q (wall)", f"{slowdown:.2f}x", "none", "-"))

    qlmr_words = word_lines(os.path.join(out, "english.lst"))
    pipeline_words = read_lines(os.path.join(out, "english.pipeline"))
    python_words = read_lines(os.path.join(out, "english.python"))
    ratio("input 1: qlmr word lines = pipeline words", f"{len(qlmr_words)} / "
          f"{len(pipeline_words)}", "equal", qlmr_words == pipeline_words)
    ratio("input 1: Python words = pipeline words", f"{len(python_words)} / "
          f"{len(pipeline_words)}", "equal", python_words == pipeline_words)
    consoles = [os.path.join(results, n + ".console") for n in
                ("english_qlmr", "many_qlmr", "options_qlmr", "small_qlmr")]
    consoles += [os.path.join(out, n + ".console") for n in
                 ("english-progress", "english-quiet", "many-progress", "many-quiet")]
    full = [os.path.basename(c) for c in consoles if b"Array Full" in open(c, "rb").read()]
    ratio("inputs 1, 2, 4: no \"Array Full\"", ", ".join(full) or "none", "none", not full)

    print()
    print("| Ratio or check | Value | Target | Result |")
    print("|---|---:|---|---|")
    for text, value, target, result in checks:
        print(f"| {text} | {value} | {target} | {result} |")
    print()
    print("FAILED" if failed else "ALL PASSED")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
