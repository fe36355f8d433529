#!/usr/bin/env python3
"""The real-corpus benchmark, one command from the repository root:

  bench/real_bench.py

Builds qlmr in Release (build-bench), makes the corpus with bench/make_real_corpus.sh
when it is missing (the machine's manual pages, decompressed, then its headers: about
210 MB; its first 25, 50 and 100 MB beside it), then times, under LC_ALL=C and in one
run, going round all commands one run at a time so that a change in the machine's load
touches them alike:

  qlmr --jobs=1 / --jobs=8 / --jobs=15 --max-words=0 -q -d real.txt
  tr -cs '\\041-\\377' '\\n' | awk 'length >= 4' | sort -u
  the same with sort --parallel=8 -S 1G
  python3 bench/words_regex.py         (a Python set)
  cat real.txt > /dev/null             (the read limit)
  qlmr --jobs=1 on the first 25, 50 and 100 MB (the growth table)

Each command runs once untimed (page cache, outputs for the checks), then
QLMR_BENCH_RUNS times (default 7) under GNU time. The machine is shared, so the report
gives the minimum wall time and user CPU time of the rounds (the run least disturbed)
and the median peak RSS (of the largest process of a pipeline), with the load average
before and after. QLMR_BENCH_BEFORE=/path/to/qlmr adds that build's --jobs=1 and
--jobs=8 rows and growth rows, so that two builds are compared in the same run.
QLMR_BENCH_CALLGRIND=1 adds callgrind's instruction counts of qlmr --jobs=1 (and of
the other build) on the first 25 MB, which the load does not move.

It checks that every list holds the same words (the pipeline's cut to 255 bytes, as
qlmr keeps them) and prints the ratios against the targets. The report is also kept
in /tmp/qlmr-real/results/report.md. Exits 1 when a check fails; a missed target is
reported, not an error, since the figures depend on the load.

Environment: QLMR_REAL_DIR (default /tmp/qlmr-real), QLMR_BENCH_RUNS,
QLMR_BENCH_BEFORE, QLMR_BENCH_CALLGRIND.
"""

import os
import statistics
import subprocess
import sys
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORK = os.environ.get("QLMR_REAL_DIR", "/tmp/qlmr-real")
RUNS = int(os.environ.get("QLMR_BENCH_RUNS", "7"))
BEFORE = os.environ.get("QLMR_BENCH_BEFORE", "")
CALLGRIND = os.environ.get("QLMR_BENCH_CALLGRIND", "") == "1"
BUILD = os.path.join(REPO, "build-bench")
QLMR = os.path.join(BUILD, "qlmr")
OUT = os.path.join(WORK, "out")
RESULTS = os.path.join(WORK, "results")
ENV = dict(os.environ, LC_ALL="C")
SPLIT = "tr -cs '\\041-\\377' '\\n' < real.txt | awk 'length >= 4'"
GROWTH = [25, 50, 100]


def qlmr_row(name, binary, jobs, source, output):
    return (name, output, f"'{binary}' --jobs={jobs} --max-words=0 -q -d {source} "
                          f"out/{output} > /dev/null", "list")


def commands():
    rows = [qlmr_row("qlmr --jobs=%d" % jobs, QLMR, jobs, "real.txt", "jobs%d.lst" % jobs)
            for jobs in (1, 8, 15)]
    rows += [
        ("tr | awk | sort -u", "pipeline", f"{SPLIT} | sort -u > out/pipeline", "lines"),
        ("tr | awk | sort -u --parallel=8 -S 1G", "pipeline8",
         f"{SPLIT} | sort -u --parallel=8 -S 1G > out/pipeline8", "lines"),
        ("python set", "python", f"python3 '{REPO}/bench/words_regex.py' real.txt > out/python",
         "lines"),
        ("cat real.txt > /dev/null", "", "cat real.txt > /dev/null", ""),
    ]
    rows += [qlmr_row("qlmr --jobs=1, first %d MB" % mb, QLMR, 1, "real-%d.txt" % mb,
                      "grow%d.lst" % mb) for mb in GROWTH]
    if BEFORE:
        rows += [qlmr_row("before --jobs=%d" % jobs, BEFORE, jobs, "real.txt",
                          "before%d.lst" % jobs) for jobs in (1, 8)]
        rows += [qlmr_row("before --jobs=1, first %d MB" % mb, BEFORE, 1, "real-%d.txt" % mb,
                          "beforegrow%d.lst" % mb) for mb in GROWTH]
    return rows


def step(text):
    print("\n==== " + text, file=sys.stderr, flush=True)


def run(command, output):
    """Wall seconds, and user CPU seconds and peak RSS in KiB from GNU time, of one run."""
    # Every run writes a new file, so that none pays for looking at the list before.
    if output and os.path.exists(os.path.join(OUT, output)):
        os.remove(os.path.join(OUT, output))
    times = os.path.join(RESULTS, "time.txt")
    # GNU time gives wall time in hundredths only: the wall time is taken here.
    start = time.perf_counter()
    status = subprocess.run(["/usr/bin/time", "-f", "%e %U %M", "-o", times, "sh", "-c", command],
                            cwd=WORK, env=ENV).returncode
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit("real_bench: failed (status %d): %s" % (status, command))
    with open(times) as f:
        _, user, rss = f.read().split()[-3:]
    return elapsed, float(user), int(rss)


def words_of(output, kind):
    with open(os.path.join(OUT, output), "rb") as f:
        text = f.read()
    if kind == "lines":
        return sorted(set(word[:255] for word in text.split(b"\n")[:-1]))
    body = text.split(b"\r\n\r\n", 1)[1].rsplit(b"\r\n\r\n#", 1)[0]
    return body.split(b"\r\n") if body else []


def instructions(binary, source):
    """callgrind's count of the instructions of one run."""
    log = os.path.join(RESULTS, "callgrind.log")
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                    "--log-file=" + log, binary, "--jobs=1", "--max-words=0", "-q", "-d",
                    source, "out/callgrind.lst"], cwd=WORK, env=ENV, check=True,
                   stdout=subprocess.DEVNULL)
    os.remove(os.path.join(OUT, "callgrind.lst"))
    with open(log) as f:
        for line in f:
            if "Collected :" in line:
                return int(line.split(":")[-1])
    return 0


def load():
    return "%.2f %.2f %.2f" % os.getloadavg()


def main():
    step("building qlmr (Release, %s)" % BUILD)
    subprocess.run(["cmake", "-S", REPO, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
                    "-DBUILD_TESTING=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j", "8", "--target", "qlmr"], check=True,
                   stdout=subprocess.DEVNULL)
    step("corpus (%s)" % WORK)
    subprocess.run([os.path.join(REPO, "bench", "make_real_corpus.sh"), WORK], check=True)
    os.makedirs(OUT, exist_ok=True)
    os.makedirs(RESULTS, exist_ok=True)
    rows = commands()
    load_before = load()

    step("untimed first runs")
    for name, output, command, _ in rows:
        print("  " + name, file=sys.stderr, flush=True)
        run(command, output)
    timings = {name: [] for name, _, _, _ in rows}
    for round_number in range(1, RUNS + 1):
        step("timed runs, round %d of %d" % (round_number, RUNS))
        for name, output, command, _ in rows:
            timings[name].append(run(command, output))
    load_after = load()
    counts = {}
    if CALLGRIND:
        step("callgrind, first 25 MB")
        counts["qlmr"] = instructions(QLMR, "real-25.txt")
        if BEFORE:
            counts["before"] = instructions(BEFORE, "real-25.txt")

    step("results")
    size = os.path.getsize(os.path.join(WORK, "real.txt"))
    reference = words_of("jobs1.lst", "list")
    checks = [("`%s` gives the words of `qlmr --jobs=1`" % name,
               words_of(output, kind) == reference)
              for name, output, _, kind in rows if kind and not name.endswith("MB")
              and name != "qlmr --jobs=1"]
    best = {name: (min(r[0] for r in runs), min(r[1] for r in runs),
                   statistics.median(r[2] for r in runs)) for name, runs in timings.items()}
    report = ["# Real-corpus benchmark\n",
              "Input: real.txt, %d bytes (%.0f MB), %d distinct words of 4 bytes or more.\n"
              % (size, size / 1e6, len(reference)),
              "Machine: %d processors; load average %s before, %s after. Minimum wall and "
              "user CPU of %d rounds, median peak RSS.\n"
              % (os.cpu_count(), load_before, load_after, RUNS),
              "| Command | Wall s | User CPU s | Peak RSS MiB | Pipeline / it |",
              "|---|---:|---:|---:|---:|"]
    pipeline = best["tr | awk | sort -u"][0]
    for name, _, _, _ in rows:
        if name.endswith("MB"):
            continue
        wall, user, rss = best[name]
        report.append("| `%s` | %.3f | %.2f | %.1f | %.1fx |"
                      % (name, wall, user, rss / 1024, pipeline / wall))
    report += ["\n| Input | Command | Wall s | s per MB | Per MB / first 25 MB's |",
               "|---|---|---:|---:|---:|"]
    for who in ["qlmr"] + (["before"] if BEFORE else []):
        sizes = [(mb, mb * 1e6, "%s --jobs=1, first %d MB" % (who, mb)) for mb in GROWTH]
        sizes.append(("%.0f" % (size / 1e6), size, "%s --jobs=1" % who))
        first = best[sizes[0][2]][0] / (sizes[0][1] / 1e6)
        for mb, used, name in sizes:
            per = best[name][0] / (used / 1e6)
            report.append("| %s MB | `%s` | %.3f | %.4f | %.2fx |"
                          % (mb, who, best[name][0], per, per / first))
    one = best["qlmr --jobs=1"]
    eight = best["qlmr --jobs=8"]
    full = best["qlmr --jobs=1"][0] / (size / 1e6)
    first = best["qlmr --jobs=1, first 25 MB"][0] / 25
    targets = [
        ("one thread at least 7x the pipeline", "%.1fx" % (pipeline / one[0]),
         pipeline / one[0] >= 7),
        ("8 threads at least 24x the pipeline", "%.1fx" % (pipeline / eight[0]),
         pipeline / eight[0] >= 24),
        ("8 threads at least 3x one thread", "%.2fx" % (one[0] / eight[0]),
         one[0] / eight[0] >= 3),
        ("8 threads' peak RSS at most 150 MiB", "%.1f MiB" % (eight[2] / 1024),
         eight[2] <= 150 * 1024),
        ("one thread's time per MB, whole / first 25 MB, at most 1.3", "%.2fx" % (full / first),
         full / first <= 1.3),
    ]
    report += ["\n| Target | Measured | |", "|---|---:|---|"]
    report += ["| %s | %s | %s |" % (text, measured, "met" if ok else "missed")
               for text, measured, ok in targets]
    if counts:
        report += ["\n| Build | Instructions, --jobs=1 on the first 25 MB |", "|---|---:|"]
        report += ["| %s | %s |" % (who, format(count, ",")) for who, count in counts.items()]
    report += ["\n| Check | |", "|---|---|"]
    report += ["| %s | %s |" % (text, "PASS" if ok else "FAIL") for text, ok in checks]
    text = "\n".join(report) + "\n"
    print(text)
    with open(os.path.join(RESULTS, "report.md"), "w") as f:
        f.write(text)
    return 0 if all(ok for _, ok in checks) else 1


if __name__ == "__main__":
    sys.exit(main())
