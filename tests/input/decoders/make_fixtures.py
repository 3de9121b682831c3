#!/usr/bin/env python3
"""Compressed inputs made with the real tools, in the shapes they take in the wild, for the tests
of the decoders (tests/input/decoders). The build makes them on the host, since the tests of the
Windows program run under Wine, where the tools cannot.

    make_fixtures.py <folder>

The folder gets the originals (a: 700 KiB that compress badly, so that a compressed file spans
several reads, then well; b: 300 KiB of another pattern; ab: both in turn; empty: nothing), one
file per shape below, and last a file `made` that tells the build they are whole.
"""
import os
import subprocess
import sys

# A skippable zstd frame with 4 bytes of its own (magic 0x184D2A50, size 4).
SKIPPABLE = r"printf '\120\052\115\030\004\000\000\000abcd'"

# Each file and the shell line that makes it (as f) from the originals.
SHAPES = {
    "ab.gz": "gzip -c ab > f",
    "members.gz": "gzip -c a > f && gzip -9 -c b >> f",
    "zero-padded.gz": "gzip -c ab > f && head -c 1000 /dev/zero >> f",
    "empty.gz": "gzip -c empty > f",
    "ab.xz": "xz -c ab > f",
    "streams.xz": "xz -c a > f && head -c 4 /dev/zero >> f && xz -1 -c --check=crc32 b >> f && "
                  "head -c 8 /dev/zero >> f",
    "blocks-sha256.xz": "xz -c --check=sha256 --block-size=64KiB ab > f",
    "empty.xz": "xz -c empty > f",
    "ab.zst": "zstd -q -c ab > f",
    "frames.zst": f"{SKIPPABLE} > f && zstd -q -c a >> f && {SKIPPABLE} >> f && zstd -q -c b >> f",
    "no-content-size.zst": "zstd -q -c --no-content-size ab > f",
    "piped-frame.zst": "zstd -q -c a > f && cat b | zstd -q -c >> f",
    "empty.zst": "zstd -q -c empty > f",
    "ab.bz2": "bzip2 -c ab > f",
    "blocks.bz2": "bzip2 -1 -c ab > f",
    "streams.bz2": "bzip2 -c a > f && bzip2 -c b >> f",
    "empty.bz2": "bzip2 -c empty > f",
}


def noise(count, state):
    """xorshift32: bytes no compressor shrinks much."""
    data = bytearray(count)
    for i in range(count):
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        data[i] = state >> 24
    return bytes(data)


def pattern(count, seed):
    return bytes((i * 31 + i // 4096 + seed) % 253 for i in range(count))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    made = os.path.join(folder, "made")
    if os.path.exists(made):
        os.remove(made)
    a = noise(500 * 1024, 0x2545F491) + pattern(200 * 1024, 3)
    b = pattern(300 * 1024, 7)
    for name, data in (("a", a), ("b", b), ("ab", a + b), ("empty", b"")):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    for name, line in SHAPES.items():
        result = subprocess.run(["sh", "-c", line], cwd=folder, capture_output=True, text=True)
        if result.returncode != 0:
            sys.exit(f"make_fixtures: {line} failed: {result.stderr.strip()}")
        os.replace(os.path.join(folder, "f"), os.path.join(folder, name))
    open(made, "w").close()


if __name__ == "__main__":
    main()
