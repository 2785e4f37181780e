#!/usr/bin/env python3
"""Writes the AAA pipeline's noise pictures: LDR_RGBA_0.png .. LDR_RGBA_63.png, 64x64 RGBA8 white noise.

Picture i is drawn from a generator seeded with i, so every build writes the same bytes.

usage: make_noise.py <output folder>
"""
import os
import random
import struct
import sys
import zlib

SIZE = 64
COUNT = 64


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, rgba):
    rows = b"".join(b"\x00" + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA, no interlace
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_noise.py <output folder>")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for i in range(COUNT):
        generator = random.Random(i)
        pixels = bytes(generator.getrandbits(8) for _ in range(SIZE * SIZE * 4))
        path = os.path.join(folder, "LDR_RGBA_%d.png" % i)
        with open(path + ".part", "wb") as out:
            out.write(png(SIZE, SIZE, pixels))
        os.replace(path + ".part", path)


if __name__ == "__main__":
    main()
