#!/usr/bin/env python3
"""Generates the large-vocabulary input of vocab_bench.py: technical text with about a
million distinct words of 4 bytes or more.

Everything comes from fixed seeds, so every run writes the same bytes (nothing is
downloaded). Into OUTDIR (default /tmp/qlmr-vocab) it writes:

  vocab.txt     224 MiB of text like manual pages, C headers and logs
  vocab.stamp   written last; names the generator version, so the bench knows the
                input is complete and current

The text mixes, as such sources do, a common vocabulary drawn with Zipf frequencies
(English-like words, C keywords, short identifiers, words with punctuation attached,
many of them below 4 bytes) with a long tail of rare words, each met one to a few
times in one region of the file and now and then again far away: identifiers in
snake_case, camelCase and UPPER_CASE of two to four parts, struct members and calls,
absolute and relative paths with extensions and line numbers, numbers (decimal, hex
addresses, versions, dates, addresses, sizes), URLs, e-mail addresses, command-line
options, hyphenated compounds and words with UTF-8 letters. Lines of 4 to 16 words,
some indented with tabs, some empty.

Usage: gen_vocab_corpus.py [OUTDIR] [--force]
"""

import bisect
import multiprocessing
import os
import random
import sys

VERSION = "qlmr-vocab-corpus 1"
MIB = 1024 * 1024
CHUNK_SIZE = 4 * MIB
CHUNKS = 56  # 224 MiB
RARE_WORDS = 1_000_000
COMMON_WORDS = 40_000
SEED = 20261224

CONSONANTS = "bcdfghjklmnprstvwxz"
VOWELS = "aeiouy"
EXTENSIONS = [".h", ".c", ".cc", ".py", ".txt", ".conf", ".so", ".1", ".gz", ".html",
              ".json", ".rs", ".go", ".md", ".xml", ".log"]
ROOTS = ["/usr/include/", "/usr/share/", "/usr/lib/x86_64-linux-gnu/", "/etc/",
         "/var/log/", "/opt/", "/home/", "/usr/src/linux/", "./", "../", "src/", "lib/"]
KEYWORDS = ["int", "char", "void", "struct", "return", "const", "unsigned", "static",
            "extern", "typedef", "union", "enum", "long", "short", "double", "float",
            "sizeof", "while", "break", "switch", "case", "default", "include",
            "define", "ifdef", "endif", "NULL", "true", "false", "uint32_t", "size_t"]
FUNCTION_WORDS = ["the", "of", "and", "to", "a", "in", "is", "it", "for", "on", "be",
                  "as", "by", "or", "an", "at", "if", "no", "not", "are", "was", "see",
                  "you", "can", "may", "use", "one", "all", "any", "but", "set", "get"]
UTF8_LETTERS = ["\u00e9", "\u00e8", "\u00fc", "\u00f6", "\u00e4", "\u00e5", "\u00f1",
                "\u00e7", "\u00df", "\u0142", "\u017c", "\u03bb", "\u0434"]


def stem(rng):
    """A made-up word of 2 to 5 syllables."""
    return "".join(rng.choice(CONSONANTS) + rng.choice(VOWELS)
                   for _ in range(rng.randint(1, 4))) + (
        rng.choice(CONSONANTS) if rng.random() < 0.6 else "")


def make_stems(rng, count):
    stems = set()
    while len(stems) < count:
        stems.add(stem(rng))
    return sorted(stems)


def zipf_weights(count, exponent):
    total = 0.0
    cumulative = []
    for rank in range(1, count + 1):
        total += 1.0 / rank ** exponent
        cumulative.append(total)
    return cumulative


class Parts:
    """What the word makers draw from: stems with Zipf frequencies."""

    def __init__(self, rng):
        self.stems = make_stems(rng, 6000)
        self.weights = zipf_weights(len(self.stems), 0.9)

    def pick(self, rng):
        return self.stems[bisect.bisect_left(self.weights, rng.random() * self.weights[-1])]


def identifier(rng, parts):
    names = [parts.pick(rng) for _ in range(rng.randint(2, 4))]
    style = rng.random()
    if style < 0.45:
        word = "_".join(names)
    elif style < 0.7:
        word = names[0] + "".join(n.capitalize() for n in names[1:])
    elif style < 0.85:
        word = ("__" if rng.random() < 0.3 else "") + "_".join(n.upper() for n in names)
    elif style < 0.93:
        word = "_".join(names[:-1]) + "->" + names[-1]
    else:
        word = "_".join(names) + "()"
    if rng.random() < 0.25:
        word += str(rng.randint(0, 999))
    return word


def path(rng, parts):
    depth = rng.randint(1, 3)
    word = rng.choice(ROOTS) + "/".join(parts.pick(rng) for _ in range(depth))
    word += ("_" + parts.pick(rng) if rng.random() < 0.4 else "") + rng.choice(EXTENSIONS)
    if rng.random() < 0.2:
        word += ":" + str(rng.randint(1, 9999))
    return word


def number(rng):
    kind = rng.random()
    if kind < 0.3:
        return str(rng.randint(1000, 10 ** rng.randint(4, 10)))
    if kind < 0.55:
        return "0x%0*x" % (rng.choice([4, 8, 12, 16]), rng.getrandbits(64) >> rng.randint(0, 48))
    if kind < 0.7:
        return "%d.%d.%d" % (rng.randint(0, 40), rng.randint(0, 99), rng.randint(0, 999))
    if kind < 0.8:
        return "%04d-%02d-%02d" % (rng.randint(1970, 2030), rng.randint(1, 12), rng.randint(1, 28))
    if kind < 0.9:
        return "%d.%d.%d.%d" % tuple(rng.randint(0, 255) for _ in range(4))
    return "%d%s" % (rng.randint(1, 99999), rng.choice(["K", "M", "G", "KiB", "MB", "ms"]))


def other(rng, parts):
    kind = rng.random()
    if kind < 0.3:
        return "https://%s.%s/%s/%s.html" % (parts.pick(rng), rng.choice(["org", "com", "net"]),
                                            parts.pick(rng), parts.pick(rng))
    if kind < 0.45:
        return "%s.%s@%s.%s" % (parts.pick(rng), parts.pick(rng), parts.pick(rng),
                                rng.choice(["org", "com", "de"]))
    if kind < 0.65:
        return "--%s-%s" % (parts.pick(rng), parts.pick(rng)) + (
            "=" + parts.pick(rng).upper() if rng.random() < 0.5 else "")
    if kind < 0.85:
        return "-".join(parts.pick(rng) for _ in range(rng.randint(2, 4)))
    word = parts.pick(rng)
    at = rng.randint(0, len(word))
    return word[:at] + rng.choice(UTF8_LETTERS) + word[at:] + parts.pick(rng)


def rare_word(rng, parts):
    kind = rng.random()
    if kind < 0.42:
        return identifier(rng, parts)
    if kind < 0.62:
        return path(rng, parts)
    if kind < 0.82:
        return number(rng)
    return other(rng, parts)


def common_vocabulary(rng, parts):
    """The frequent words, most frequent first."""
    words = list(FUNCTION_WORDS) + list(KEYWORDS)
    seen = set(words)
    while len(words) < COMMON_WORDS:
        kind = rng.random()
        if kind < 0.55:
            word = parts.pick(rng)
        elif kind < 0.75:
            word = parts.pick(rng) + rng.choice([",", ".", ";", ":", ")", "()", "s"])
        elif kind < 0.85:
            word = "(" + parts.pick(rng)
        else:
            word = parts.pick(rng) + "_" + parts.pick(rng)
        if word not in seen:
            seen.add(word)
            words.append(word)
    rng.shuffle(words[len(FUNCTION_WORDS) + len(KEYWORDS):])
    return words


def rare_vocabulary(rng, parts, common):
    seen = set(common)
    words = []
    while len(words) < RARE_WORDS:
        word = rare_word(rng, parts)
        if word not in seen:
            seen.add(word)
            words.append(word)
    return words


# Set in the parent before the workers start, so that they share them.
COMMON = []
COMMON_WEIGHTS = []
RARE = []


def chunk_text(index):
    rng = random.Random(SEED * 1000 + index)
    # This chunk's share of the rare words, each met 1 to 4 times, and some of the
    # others again: a word of one part of the file now and then turns up elsewhere.
    share = len(RARE) // CHUNKS
    rare = []
    for word in RARE[index * share:(index + 1) * share]:
        rare.extend([word] * rng.choice([1, 1, 1, 2, 2, 3, 4]))
    rare.extend(rng.choice(RARE) for _ in range(len(rare) // 10))
    rare_bytes = sum(len(word.encode()) + 1 for word in rare)
    # Common words fill the rest of the chunk (about 6 bytes each with the blank).
    common = rng.choices(COMMON, cum_weights=COMMON_WEIGHTS,
                         k=max(0, (CHUNK_SIZE - rare_bytes) // 6))
    words = rare + common
    rng.shuffle(words)
    lines = []
    at = 0
    while at < len(words):
        count = rng.randint(4, 16)
        line = " ".join(words[at:at + count])
        at += count
        if rng.random() < 0.15:
            line = "\t" * rng.randint(1, 2) + line
        lines.append(line)
        if rng.random() < 0.05:
            lines.append("")
    return ("\n".join(lines) + "\n").encode()


def main():
    global COMMON, COMMON_WEIGHTS, RARE
    args = [a for a in sys.argv[1:] if a != "--force"]
    outdir = args[0] if args else "/tmp/qlmr-vocab"
    stamp = os.path.join(outdir, "vocab.stamp")
    if "--force" not in sys.argv and os.path.exists(stamp):
        with open(stamp) as f:
            if f.read().strip() == VERSION:
                print("gen_vocab_corpus: %s is current" % outdir, file=sys.stderr)
                return
    os.makedirs(outdir, exist_ok=True)
    if os.path.exists(stamp):
        os.remove(stamp)
    rng = random.Random(SEED)
    parts = Parts(rng)
    COMMON = common_vocabulary(rng, parts)
    COMMON_WEIGHTS = zipf_weights(len(COMMON), 1.05)
    print("gen_vocab_corpus: %d common and %d rare words" % (len(COMMON), RARE_WORDS),
          file=sys.stderr)
    RARE = rare_vocabulary(rng, parts, COMMON)
    target = os.path.join(outdir, "vocab.txt")
    print("gen_vocab_corpus: writing %s" % target, file=sys.stderr)
    with multiprocessing.Pool(min(os.cpu_count() or 1, 16)) as pool, open(target, "wb") as out:
        for data in pool.imap(chunk_text, range(CHUNKS)):
            out.write(data)
    with open(stamp, "w") as f:
        f.write(VERSION + "\n")
    print("gen_vocab_corpus: done, %d bytes" % os.path.getsize(target), file=sys.stderr)


if __name__ == "__main__":
    main()
