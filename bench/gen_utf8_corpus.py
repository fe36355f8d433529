#!/usr/bin/env python3
"""Generates UTF-8 text in six scripts for the --utf8 benchmark and its test sample.

German, French, Greek, Russian and Chinese paragraphs with emoji among them, from
made-up vocabularies (syllables of each language's letters, umlauts, accents, final
sigma, decomposed accents; common Chinese characters in fixed phrases), with
no-break spaces (U+00A0, U+202F) where French and German typography puts them and
ideographic spaces (U+3000) between Chinese sentences. Everything comes from fixed
seeds, so every run writes the same bytes; nothing is downloaded. The text is valid
UTF-8 and holds fewer than 14,999 distinct words under each of the benchmark's
option sets, so that no run fills the word table (the script checks this).

Usage: gen_utf8_corpus.py OUTFILE [SIZE_MIB]   (default 64 MiB)
       gen_utf8_corpus.py --sample OUTFILE      (a few hundred words, for tests)
"""

import random
import sys
import unicodedata

MIB = 1024 * 1024
MAX_WORDS = 14999

NBSP = "\u00a0"
NNBSP = "\u202f"
IDEOGRAPHIC_SPACE = "\u3000"


def syllable_words(rng, count, onsets, nuclei, codas, low=1, high=4):
    words = set()
    while len(words) < count:
        parts = []
        for _ in range(rng.randint(low, high)):
            parts.append(rng.choice(onsets) + rng.choice(nuclei) + rng.choice(codas))
        word = "".join(parts)
        if len(word) >= 3:
            words.add(word)
    return sorted(words)


def german(rng, count):
    words = syllable_words(
        rng, count, "b d f g h k l m n p r s t w z sch st sp pf kn br gr tr".split() + [""],
        "a e i o u ä ö ü au ei eu ie".split(), "n r s t ch ck ng ß l m".split() + [""] * 3)
    # Nouns are capitalised; Straße-like words keep their ß.
    return [w.capitalize() if i % 3 == 0 else w for i, w in enumerate(words)]


def french(rng, count):
    words = syllable_words(
        rng, count, "b c d f g j l m n p r s t v ch qu gr pr tr".split() + [""],
        "a e i o u é è ê à â î ô û ai ou eau oi".split(), "n r s t l x".split() + [""] * 4)
    # Some words come decomposed: a letter and a combining accent (category M).
    return [unicodedata.normalize("NFD", w) if i % 7 == 0 else w for i, w in enumerate(words)]


def greek(rng, count):
    words = syllable_words(
        rng, count, "β γ δ θ κ λ μ ν ξ π ρ σ τ φ χ ψ".split() + [""],
        "α ε η ι ο υ ω ά έ ή ί ό ύ ώ".split(), "ν ρ σ".split() + [""] * 4)
    # A sigma at the end of a word takes its final form.
    return [w[:-1] + "ς" if w.endswith("σ") else w for w in words]


def russian(rng, count):
    return syllable_words(
        rng, count, "б в г д ж з к л м н п р с т ф х ц ч ш щ".split() + [""],
        "а е ё и о у ы э ю я".split(), "й н р с т л м ь".split() + [""] * 4)


HANZI = ("的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过"
         "家学对可她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本"
         "见经头面公同三已老从动两长知民样现分将外但身些与高意进把法此实回二理美点月明其种声全工己话")
EMOJI = ["😀", "😂", "🙂", "😉", "😍", "🤔", "👍", "👋", "🙏", "🎉", "🔥", "✨", "❤️", "🌍",
         "🚀", "📚", "☕", "🍕", "🐱", "🌸", "👩‍💻", "👍🏽", "🇩🇪", "🇫🇷"]


def chinese(rng, count):
    phrases = set()
    while len(phrases) < count:
        phrases.add("".join(rng.choice(HANZI) for _ in range(rng.randint(2, 5))))
    return sorted(phrases)


class Language:
    def __init__(self, name, words, rng):
        self.name = name
        self.words = words
        # Zipf-like weights: the n-th word is met about 1/n as often as the first.
        self.weights = [1.0 / (rank + 1) for rank in range(len(words))]
        rng.shuffle(self.words)

    def pick(self, rng, n):
        return rng.choices(self.words, self.weights, k=n)


def sentence(rng, language):
    words = language.pick(rng, rng.randint(4, 14))
    if language.name == "zh":
        text = "".join(w + ("，" if rng.random() < 0.3 else "") for w in words[:-1])
        return text + words[-1] + rng.choice("。！？") + IDEOGRAPHIC_SPACE
    words[0] = words[0][:1].upper() + words[0][1:]
    if rng.random() < 0.15:
        words.insert(rng.randrange(len(words)), rng.choice(EMOJI))
    if rng.random() < 0.1:
        words.insert(rng.randrange(len(words)), f"{rng.randint(1, 99)}{NBSP}000")
    text = " ".join(words)
    if language.name == "fr":
        end = rng.choice([".", ".", NNBSP + "!", NBSP + "?", NBSP + ":"])
    elif language.name == "el":
        end = rng.choice([".", ".", ";", "!"])
    else:
        end = rng.choice([".", ".", ".", "!", "?"])
    return text + end


def paragraph(rng, languages):
    language = rng.choice(languages)
    sentences = [sentence(rng, language) for _ in range(rng.randint(2, 6))]
    joiner = "" if language.name == "zh" else " "
    return joiner.join(sentences) + "\n\n"


def make_languages(rng, counts):
    makers = (("de", german), ("fr", french), ("el", greek), ("ru", russian), ("zh", chinese))
    return [Language(name, maker(rng, count), rng) for (name, maker), count in zip(makers, counts)]


def distinct_words(data):
    """Distinct words of 4 characters or more as --utf8 splits them, and of 4 bytes
    or more as the byte mode splits them (an upper bound for -g and -i)."""
    text = data.decode("utf-8")
    spaces = {c for c in set(text) if c.isspace() or ord(c) < 33}
    table = {ord(c): " " for c in spaces}
    characters = {w for w in text.translate(table).split(" ") if len(w) >= 4}
    byte_words = {w for w in data.translate(bytes(32 if b < 33 else b for b in range(256))).split()
                  if len(w) >= 4}
    return len(characters), len(byte_words)


def generate(size, seed):
    rng = random.Random(seed)
    languages = make_languages(rng, (1200, 1200, 1000, 1000, 600))
    pieces = [paragraph(rng, languages) for _ in range(4000)]
    out = []
    total = 0
    while total < size:
        piece = rng.choice(pieces).encode("utf-8")
        out.append(piece)
        total += len(piece)
    return b"".join(out)


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "--sample":
        # A tiny vocabulary per language, so that the sample's word list stays short.
        rng = random.Random(16)
        languages = make_languages(rng, (10, 10, 8, 8, 6))
        data = "".join(paragraph(rng, languages) for _ in range(8)).encode("utf-8")
        with open(args[1], "wb") as f:
            f.write(data)
        return
    if not args:
        sys.exit(__doc__)
    size = int(args[1]) * MIB if len(args) > 1 else 64 * MIB
    data = generate(size, 2026)
    characters, byte_words = distinct_words(data)
    if max(characters, byte_words) >= MAX_WORDS:
        sys.exit(f"gen_utf8_corpus: {characters} / {byte_words} distinct words; too many")
    with open(args[0], "wb") as f:
        f.write(data)
    print(f"{args[0]}: {len(data)} bytes, {characters} distinct words of 4+ characters, "
          f"{byte_words} of 4+ bytes")


if __name__ == "__main__":
    main()
