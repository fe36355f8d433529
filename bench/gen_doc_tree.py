#!/usr/bin/env python3
"""Writes a tree like /usr/share/doc into the folder given: the gzip files and the
plain text files of the machine's /usr/share/doc (each ending in a line feed, with
no NUL byte and no markup, so that a pipeline of zcat and cat reads the same words
as qlmr --documents), or, where there is none, generated ones of the same shape.
Prints how many files of each kind it wrote."""
import gzip
import os
import random
import re
import sys

out = sys.argv[1]
source = "/usr/share/doc"


def plain(text):
    head = text[:65536]
    if head.startswith(b"\xef\xbb\xbf"):
        head = head[3:]
    head = head.lstrip()
    mail = re.match(rb"(?i)(return-path|received|from|to|subject|date|message-id|mime-version|"
                    rb"delivered-to|reply-to|sender):", head)
    return (text.endswith(b"\n") and not mail and b"\0" not in text[:65536] and not head.startswith(b"<")
            and not head.startswith(b"From ") and not text.startswith(b"\x1f"))


written = {"gz": 0, "plain": 0}
if os.path.isdir(source):
    for folder, _, names in os.walk(source):
        for name in sorted(names):
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            data = open(path, "rb").read()
            kind = "plain"
            if name.endswith(".gz"):
                try:
                    text = gzip.decompress(data)
                except (OSError, EOFError):
                    continue
                kind = "gz"
            else:
                text = data
            if not plain(text):
                continue
            target = os.path.join(out, os.path.relpath(path, source))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as f:
                f.write(data)
            written[kind] += 1
else:
    words = ["package", "release", "version", "fixed", "upstream", "debian", "build",
             "changelog", "urgency", "medium", "maintainer", "copyright", "license"]
    rng = random.Random(1)
    for package in range(1000):
        folder = os.path.join(out, "package%04d" % package)
        os.makedirs(folder, exist_ok=True)
        text = "\n".join(" ".join(rng.choice(words) + str(rng.randrange(100))
                                  for _ in range(12)) for _ in range(400)) + "\n"
        with open(os.path.join(folder, "changelog.Debian.gz"), "wb") as f:
            f.write(gzip.compress(text.encode(), mtime=0))
        with open(os.path.join(folder, "copyright"), "w") as f:
            f.write(text[:3000] + "\n")
        written["gz"] += 1
        written["plain"] += 1
print("%d gzip files, %d plain files" % (written["gz"], written["plain"]))
