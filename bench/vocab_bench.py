#!/usr/bin/env python3
"""The large-vocabulary benchmark, one command from the repository root:

  bench/vocab_bench.py

Builds qlmr in Release (build-bench), generates the input into /tmp/qlmr-vocab when it
is missing (bench/gen_vocab_corpus.py: 240 MB with about a million distinct words of
4 bytes or more), then times, under LC_ALL=C and in the same run:

  qlmr --jobs=1 --max-words=0 -q -d            (a word list with header and footer)
  qlmr --jobs=J --max-words=0 -q -d            (the same with J threads: the
                                                processors, at most 8)
  qlmr --jobs=1 --max-words=0 -q -d --plain    (the word lines alone)
  qlmr --jobs=1 --max-words=0 -q -d --count --plain
  tr -cs '\\041-\\377' '\\n' | awk 'length >= 4' | sort -u
  tr -cs '\\041-\\377' '\\n' | awk 'length >= 4 && !seen[$0]++'
  python3 bench/words_regex.py        (a Python set)

Every command runs once untimed (page cache, outputs for the checks), then 5 times
(QLMR_BENCH_RUNS), going round all commands one run at a time so that a change in the
machine's load touches them alike. It prints the medians of wall time, CPU time (user
+ sys) and peak RSS (of the largest process of a pipeline, as GNU time reports it),
the machine's load before and after, the ratios with their targets, and checks that
all commands give the same words (those of the pipeline cut to 255 bytes, as qlmr
keeps them) and that the counts add up to the words met. The report is also kept in
/tmp/qlmr-vocab/results/report.md. Exits 1 when a target or a check fails.

Environment: QLMR_VOCAB_DIR (default /tmp/qlmr-vocab), QLMR_BENCH_RUNS (default 5).
"""

import os
import statistics
import subprocess
import sys
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORK = os.environ.get("QLMR_VOCAB_DIR", "/tmp/qlmr-vocab")
RUNS = int(os.environ.get("QLMR_BENCH_RUNS", "5"))
BUILD = os.path.join(REPO, "build-bench")
QLMR = os.path.join(BUILD, "qlmr")
OUT = os.path.join(WORK, "out")
RESULTS = os.path.join(WORK, "results")
ENV = dict(os.environ, LC_ALL="C")
SPLIT = "tr -cs '\\041-\\377' '\\n' < vocab.txt"

# Name, the file it writes in OUT, shell command (run in WORK), and whether it is one
# of qlmr's.
# The threads of the --jobs row: the processors, at most 8 (as qlmr's default); the
# other qlmr rows run in one thread, as their targets ask.
JOBS = min(os.cpu_count() or 1, 8)
COMMANDS = [
    ("qlmr", "vocab.lst",
     f"'{QLMR}' --jobs=1 --max-words=0 -q -d vocab.txt out/vocab.lst > /dev/null", True),
    ("qlmr --jobs=%d" % JOBS, "vocab.jobs",
     f"'{QLMR}' --jobs={JOBS} --max-words=0 -q -d vocab.txt out/vocab.jobs > /dev/null", False),
    ("qlmr --plain", "vocab.plain",
     f"'{QLMR}' --jobs=1 --max-words=0 -q -d --plain vocab.txt out/vocab.plain > /dev/null", True),
    ("qlmr --count --plain", "vocab.count",
     f"'{QLMR}' --jobs=1 --max-words=0 -q -d --count --plain vocab.txt out/vocab.count "
     "> /dev/null", True),
    ("tr | awk | sort -u", "vocab.pipeline",
     f"{SPLIT} | awk 'length >= 4' | sort -u > out/vocab.pipeline", False),
    ("tr | awk !seen", "vocab.awk",
     f"{SPLIT} | awk 'length >= 4 && !seen[$0]++' > out/vocab.awk", False),
    ("python set", "vocab.python",
     f"python3 '{REPO}/bench/words_regex.py' vocab.txt > out/vocab.python", False),
]


def step(text):
    print("\n==== " + text, file=sys.stderr, flush=True)


def run(command, output):
    """Wall seconds, CPU seconds and peak RSS in KiB of one run of `command`."""
    # Every run writes a new file, so that none pays for looking at the list before
    # (qlmr reads a plain list it is to replace, to be sure that it is one).
    if os.path.exists(os.path.join(OUT, output)):
        os.remove(os.path.join(OUT, output))
    start = time.perf_counter()
    child = subprocess.Popen(["sh", "-c", command], cwd=WORK, env=ENV)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit("vocab_bench: failed (status %d): %s" % (status, command))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def lines(name):
    with open(os.path.join(OUT, name), "rb") as f:
        return f.read().split(b"\n")[:-1]


def list_words(name):
    """The word lines of a word list with header and footer (CR LF line ends)."""
    with open(os.path.join(OUT, name), "rb") as f:
        text = f.read()
    body = text.split(b"\r\n\r\n", 1)[1].rsplit(b"\r\n\r\n#", 1)[0]
    return body.split(b"\r\n") if body else []


def load():
    return "%.2f %.2f %.2f" % os.getloadavg()


def checks(occurrences):
    plain = lines("vocab.plain")
    cut = lambda words: sorted(set(word[:255] for word in words))
    counted = [line.rsplit(b"\t", 1) for line in lines("vocab.count")]
    results = [
        ("qlmr's list holds the words of --plain", list_words("vocab.lst") == plain),
        ("--jobs=%d's list holds them too" % JOBS, list_words("vocab.jobs") == plain),
        ("--plain equals the pipeline, cut to 255 bytes", cut(lines("vocab.pipeline")) == plain),
        ("--plain equals the awk dedupe, sorted", cut(lines("vocab.awk")) == plain),
        ("--plain equals the Python set", cut(lines("vocab.python")) == plain),
        ("--count has the words of --plain", [word for word, _ in counted] == plain),
        ("the counts add up to the words met",
         sum(int(count) for _, count in counted) == occurrences),
    ]
    return plain, results


def main():
    step("building qlmr (Release, %s)" % BUILD)
    subprocess.run(["cmake", "-S", REPO, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
                    "-DBUILD_TESTING=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j", str(os.cpu_count()), "--target", "qlmr"],
                   check=True, stdout=subprocess.DEVNULL)
    step("input (%s)" % WORK)
    subprocess.run([sys.executable, os.path.join(REPO, "bench", "gen_vocab_corpus.py"), WORK],
                   check=True)
    os.makedirs(OUT, exist_ok=True)
    os.makedirs(RESULTS, exist_ok=True)
    load_before = load()

    step("untimed first runs")
    for name, output, command, _ in COMMANDS:
        print("  " + name, file=sys.stderr, flush=True)
        run(command, output)
    occurrences = int(subprocess.run(["sh", "-c", SPLIT + " | awk 'length >= 4' | wc -l"],
                                     cwd=WORK, env=ENV, check=True, capture_output=True,
                                     text=True).stdout)

    timings = {name: [] for name, _, _, _ in COMMANDS}
    for round_number in range(1, RUNS + 1):
        step("timed runs, round %d of %d" % (round_number, RUNS))
        for name, output, command, _ in COMMANDS:
            timings[name].append(run(command, output))
    load_after = load()

    step("results")
    plain, results = checks(occurrences)
    plain_size = os.path.getsize(os.path.join(OUT, "vocab.plain"))
    median = {name: tuple(statistics.median(run[k] for run in runs) for k in range(3))
              for name, runs in timings.items()}
    report = []
    report.append("# Large-vocabulary benchmark\n")
    report.append("Input: vocab.txt, %d bytes, %d distinct words of 4 bytes or more, %d met; "
                  "the plain list is %d bytes.\n" % (
                      os.path.getsize(os.path.join(WORK, "vocab.txt")), len(plain), occurrences,
                      plain_size))
    report.append("Machine: %d processors; load average %s before, %s after. Medians of %d "
                  "runs.\n" % (os.cpu_count(), load_before, load_after, RUNS))
    report.append("| Command | Wall s | CPU s | Peak RSS MiB | RSS / plain list |")
    report.append("|---|---:|---:|---:|---:|")
    for name, _, _, _ in COMMANDS:
        wall, cpu, rss = median[name]
        report.append("| `%s` | %.2f | %.2f | %.1f | %.2f |" % (
            name, wall, cpu, rss / 1024, rss * 1024 / plain_size))
    pipeline = median["tr | awk | sort -u"][0]
    targets = []
    for name, _, _, is_qlmr in COMMANDS:
        if not is_qlmr or "--count" in name:
            continue
        wall, _, rss = median[name]
        targets.append(("`%s` at least 3x faster than the pipeline" % name,
                        "%.1fx" % (pipeline / wall), pipeline / wall >= 3))
        targets.append(("`%s` peak RSS at most 3x the plain list" % name,
                        "%.2fx" % (rss * 1024 / plain_size), rss * 1024 <= 3 * plain_size))
    # Threads: on 8 processors or more the target holds as it is; on fewer, the speedup
    # over the pipeline is given per thread, against the target's share per thread.
    threaded = "qlmr --jobs=%d" % JOBS
    wall, _, rss = median[threaded]
    if JOBS >= 8:
        targets.append(("`%s` at least 12x faster than the pipeline" % threaded,
                        "%.1fx" % (pipeline / wall), pipeline / wall >= 12))
    else:
        targets.append(("`%s` at least 1.5x the pipeline per thread" % threaded,
                        "%.2fx" % (pipeline / wall / JOBS), pipeline / wall / JOBS >= 12 / 8))
    targets.append(("`%s` peak RSS at most 1.5x that of `qlmr` (one thread)" % threaded,
                    "%.2fx" % (rss / median["qlmr"][2]), rss <= 1.5 * median["qlmr"][2]))
    for other in ("tr | awk !seen", "python set"):
        targets.append(("`qlmr --plain` against `%s` (no target)" % other,
                        "%.1fx" % (median[other][0] / median["qlmr --plain"][0]), True))
    report.append("\n| Target | Measured | |")
    report.append("|---|---:|---|")
    for text, measured, passed in targets:
        report.append("| %s | %s | %s |" % (text, measured, "PASS" if passed else "FAIL"))
    report.append("\n| Check | |")
    report.append("|---|---|")
    for text, passed in results:
        report.append("| %s | %s |" % (text, "PASS" if passed else "FAIL"))
    text = "\n".join(report) + "\n"
    print(text)
    with open(os.path.join(RESULTS, "report.md"), "w") as f:
        f.write(text)
    failed = not all(passed for _, _, passed in targets) or not all(p for _, p in results)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
