#!/usr/bin/env python3
"""The Python reference for the benchmark: the distinct words of 4 bytes or more
(runs of bytes 33 to 255) of one file, sorted by byte value, one per line.

The file is read in blocks of 1 MiB; a word that runs past the end of a block is
carried over to the next one, and a word at the very end of the file counts too.

Usage: words_regex.py FILE > WORDS
"""

import re
import sys

BLOCK = 1024 * 1024
WORD = re.compile(rb"[\x21-\xff]{4,}")


def main():
    words = set()
    carry = b""
    with open(sys.argv[1], "rb") as f:
        while True:
            block = f.read(BLOCK)
            if not block:
                break
            data = carry + block
            # The word bytes after the last delimiter may go on in the next block.
            end = len(data)
            while end > 0 and data[end - 1] > 32:
                end -= 1
            words.update(WORD.findall(data, 0, end))
            carry = data[end:]
    if len(carry) >= 4:
        words.add(carry)
    out = sys.stdout.buffer
    for word in sorted(words):
        out.write(word + b"\n")


if __name__ == "__main__":
    main()
