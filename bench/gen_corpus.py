#!/usr/bin/env python3
"""Generates the benchmark inputs of run_bench.sh: English-like text and random bytes.

Everything comes from fixed seeds, so every run of this script writes the same bytes
(nothing is downloaded). Into OUTDIR (default /tmp/qlmr-bench) it writes:

  english.txt   256 MiB of English-like text in one file
  small.txt     1 MiB of the same kind of text (the peak-memory reference)
  many/         20,000 files of about 4 KiB each of the same kind of text
  random.bin    64 MiB of random bytes
  corpus.stamp  written last; names the generator version, so run_bench.sh knows
                the inputs are complete and current

The text: Zipf-distributed words from a made-up vocabulary of 12,000 words of 4 to
14 letters, short function words, numbers, punctuation, capitals at sentence starts,
names, tabs, empty lines between paragraphs and some paragraphs with CR LF line ends.
Every file ends with a line end. qlmr keeps at most 14,999 words per run, so the
script checks, on the bytes it wrote, that the text inputs hold fewer distinct words
of 4 bytes or more (split at bytes below 33) than that: as they are, upper-cased with
the non-alphanumeric bytes left out (-i -g), and an upper bound for -i -g -o.

Usage: gen_corpus.py [OUTDIR] [--force]
"""

import multiprocessing
import os
import random
import shutil
import sys

VERSION = "qlmr-bench-corpus 1"
MIB = 1024 * 1024
ENGLISH_SIZE = 256 * MIB
SMALL_SIZE = 1 * MIB
RANDOM_SIZE = 64 * MIB
CHUNK_SIZE = 4 * MIB
MANY_FILES = 20000
MANY_PER_TASK = 500
MAX_WORDS = 14999

VOCABULARY_SIZE = 12000
ZIPF_EXPONENT = 1.0

# Bytes below 33 end a word; everything else belongs to one.
DELIMITERS_TO_SPACE = bytes(32 if b < 33 else b for b in range(256))
# What -g leaves out: printable non-alphanumerics, 127 and 128 to 254 (not 255).
NON_ALPHANUMERIC = bytes(
    b for b in range(33, 255) if not (48 <= b <= 57 or 65 <= b <= 90 or 97 <= b <= 122))

SHORT_WORDS = (
    "the of and to a in is it you that he was for on are as with his they I at be "
    "this have from or one had by but not what all were we when your can said there "
    "use an each which she do how if will up out so no has see him two its who may "
    "now day get did my way new man old any our").split()
CONTRACTIONS = "don't it's can't I'm isn't won't that's there's you're didn't".split()
FIXED_TOKENS = "well-known e-mail co-op 3.5 1,000 $20 10% (see etc. i.e. e.g.".split()

ONSETS = ("b c d f g h j k l m n p r s t v w y z bl br ch cl cr dr fl fr gl gr pl pr "
          "sc sh sk sl sm sn sp st str sw th tr wh wr").split() + [""] * 6
NUCLEI = "a e i o u a e i o u a e o ai ea ee ie oo ou y".split()
CODAS = "n r s t l d m ng nd st ck ll ss nt rd rt ct sh th".split() + [""] * 12
SUFFIXES = "ing ed er ly tion ness ment able s est ful".split() + [""] * 14


def zipf_cumulative(count, offset=0):
    """Cumulative Zipf weights for the ranks offset+1 .. offset+count."""
    total = 0.0
    weights = []
    for rank in range(offset + 1, offset + count + 1):
        total += 1.0 / rank ** ZIPF_EXPONENT
        weights.append(total)
    return weights


def make_word(rng):
    word = "".join(rng.choice(ONSETS) + rng.choice(NUCLEI) + rng.choice(CODAS)
                   for _ in range(rng.choice((1, 2, 2, 2, 3, 3, 4))))
    return word + rng.choice(SUFFIXES)


class Model:
    """The token pools and their cumulative weights; the same for every worker."""

    def __init__(self):
        rng = random.Random("qlmr-bench-vocabulary")
        taken = set(SHORT_WORDS) | {w.lower() for w in SHORT_WORDS}
        words = []
        while len(words) < VOCABULARY_SIZE + 150:
            word = make_word(rng)
            if 4 <= len(word) <= 14 and word not in taken:
                taken.add(word)
                words.append(word)
        names = [w.capitalize() for w in words[VOCABULARY_SIZE:]]
        # Frequent words tend to be short: rank by length with some noise.
        vocabulary = sorted(words[:VOCABULARY_SIZE], key=lambda w: len(w) + rng.random() * 6)

        def encode(tokens):
            return [t.encode() for t in tokens]

        # Inside a sentence: short words take about 42% of the tokens, the vocabulary
        # most of the rest, then names, numbers and a few fixed tokens.
        body = []
        weights = []

        def add(tokens, share):
            cumulative = zipf_cumulative(len(tokens))
            base = weights[-1] if weights else 0.0
            scale = share / cumulative[-1]
            body.extend(encode(tokens))
            weights.extend(base + c * scale for c in cumulative)

        add(SHORT_WORDS, 0.42)
        add(vocabulary, 0.50)
        add(names, 0.02)
        add(CONTRACTIONS, 0.02)
        add([str(n) for n in range(100)], 0.015)
        add([str(n) for n in range(1900, 2030)], 0.01)
        add(FIXED_TOKENS, 0.005)
        self.body, self.body_weights = body, weights

        # Sentence starts, sentence ends and words before a comma come from the
        # frequent words only, so that capitals and punctuation add a bounded number
        # of distinct words.
        top = SHORT_WORDS[:40] + vocabulary[:300]
        self.first = encode([w[:1].upper() + w[1:] for w in top] + names[:50])
        self.first_weights = zipf_cumulative(len(self.first))
        ends = [w + "." for w in SHORT_WORDS[:30] + vocabulary[:400]]
        ends += [w + "?" for w in vocabulary[:60]] + [w + "!" for w in vocabulary[:30]]
        ends += [w + "." for w in names[:50]]
        self.ends = encode(ends)
        self.end_weights = zipf_cumulative(len(self.ends))
        commas = [w + "," for w in SHORT_WORDS[:30] + vocabulary[:400]]
        commas += [w + ";" for w in vocabulary[:40]]
        self.commas = encode(commas)
        self.comma_weights = zipf_cumulative(len(self.commas))


MODEL = None


def model():
    global MODEL
    if MODEL is None:
        MODEL = Model()
    return MODEL


def sentence(rng, m):
    body = rng.choices(m.body, cum_weights=m.body_weights, k=rng.randint(3, 18))
    if rng.random() < 0.4:
        body[rng.randrange(len(body))] = rng.choices(m.commas, cum_weights=m.comma_weights)[0]
    first = rng.choices(m.first, cum_weights=m.first_weights)[0]
    end = rng.choices(m.ends, cum_weights=m.end_weights)[0]
    return [first] + body + [end]


def paragraph(rng, m):
    """Some sentences wrapped into lines of 7 to 15 words, then an empty line."""
    tokens = []
    for _ in range(rng.randint(2, 8)):
        tokens.extend(sentence(rng, m))
    line_end = b"\r\n" if rng.random() < 0.2 else b"\n"
    lines = []
    at = 0
    while at < len(tokens):
        step = rng.randint(7, 15)
        lines.append(b" ".join(tokens[at:at + step]))
        at += step
    if rng.random() < 0.1:
        lines[0] = b"\t" + lines[0]
    return line_end.join(lines) + line_end + line_end


def text(rng, least):
    """Whole paragraphs until at least `least` bytes."""
    m = model()
    parts = []
    size = 0
    while size < least:
        part = paragraph(rng, m)
        parts.append(part)
        size += len(part)
    return b"".join(parts)


def exact_text(rng, size):
    """Text of exactly `size` bytes: cut after the last line end that fits, and the
    gap filled with a line of one-letter words."""
    data = text(rng, size)
    cut = data.rfind(b"\n", 0, size) + 1
    gap = size - cut
    filler = (b"a " * gap)[:gap - 1] + b"\n" if gap else b""
    return data[:cut] + filler


def words_of(data):
    return set(data.translate(DELIMITERS_TO_SPACE).split())


def english_chunk(index):
    data = exact_text(random.Random(f"qlmr-bench-english-{index}"), CHUNK_SIZE)
    return data, words_of(data)


def many_files(task):
    directory, first = task
    words = set()
    for number in range(first, min(first + MANY_PER_TASK, MANY_FILES)):
        rng = random.Random(f"qlmr-bench-many-{number}")
        data = text(rng, rng.randint(3584, 4608))
        assert data.endswith(b"\n")
        with open(os.path.join(directory, f"doc{number:05d}.txt"), "wb") as f:
            f.write(data)
        words |= words_of(data)
    return words


def repeat_bound(word):
    """How many different words -i -g -o can make of `word` (1 or 2): the repeats are
    counted on the bytes -g keeps, as read; the first byte may count as a repeat of the
    word before, so a word with two or more repeats of its own may be cut in two ways."""
    kept = word.translate(None, NON_ALPHANUMERIC)
    repeats = sum(1 for a, b in zip(kept, kept[1:]) if a == b)
    return 2 if repeats >= 2 else 1


def check_words(name, words):
    plain = {w for w in words if len(w) >= 4}
    folded = {w.translate(None, NON_ALPHANUMERIC).upper() for w in words}
    folded = {w for w in folded if len(w) >= 4}
    kept = {w.translate(None, NON_ALPHANUMERIC) for w in words}
    bound = sum(repeat_bound(w) for w in kept if len(w) >= 4)
    print(f"  {name}: {len(plain)} distinct words of 4 bytes or more, "
          f"{len(folded)} with -i -g, at most {bound} with -i -g -o")
    if max(len(plain), len(folded), bound) >= MAX_WORDS:
        sys.exit(f"gen_corpus: {name} holds too many distinct words for one run")


def write_english(pool, path, size):
    words = set()
    with open(path + ".part", "wb") as f:
        for data, chunk_words in pool.imap(english_chunk, range(size // CHUNK_SIZE)):
            f.write(data)
            words |= chunk_words
    os.replace(path + ".part", path)
    return words


def main():
    args = [a for a in sys.argv[1:] if a != "--force"]
    outdir = args[0] if args else "/tmp/qlmr-bench"
    stamp = os.path.join(outdir, "corpus.stamp")
    if "--force" not in sys.argv and os.path.exists(stamp):
        with open(stamp) as f:
            if f.read().strip() == VERSION:
                print(f"gen_corpus: inputs in {outdir} are current")
                return
    os.makedirs(outdir, exist_ok=True)
    if os.path.exists(stamp):
        os.remove(stamp)

    with multiprocessing.Pool() as pool:
        print(f"gen_corpus: writing {outdir}/english.txt")
        english = write_english(pool, os.path.join(outdir, "english.txt"), ENGLISH_SIZE)
        check_words("english.txt", english)

        print(f"gen_corpus: writing {outdir}/small.txt")
        data = exact_text(random.Random("qlmr-bench-small"), SMALL_SIZE)
        with open(os.path.join(outdir, "small.txt"), "wb") as f:
            f.write(data)
        check_words("small.txt", words_of(data))

        print(f"gen_corpus: writing {MANY_FILES} files into {outdir}/many")
        many = os.path.join(outdir, "many")
        shutil.rmtree(many, ignore_errors=True)
        os.makedirs(many)
        tasks = [(many, first) for first in range(0, MANY_FILES, MANY_PER_TASK)]
        words = set()
        for task_words in pool.imap_unordered(many_files, tasks):
            words |= task_words
        check_words("many/*", words)

    print(f"gen_corpus: writing {outdir}/random.bin")
    with open(os.path.join(outdir, "random.bin"), "wb") as f:
        f.write(random.Random("qlmr-bench-random").randbytes(RANDOM_SIZE))

    with open(stamp, "w") as f:
        f.write(VERSION + "\n")
    print("gen_corpus: done")


if __name__ == "__main__":
    main()
