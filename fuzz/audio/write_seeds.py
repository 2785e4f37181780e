#!/usr/bin/env python3
"""Writes small WAV files and, encoded from them by oggenc, Ogg Vorbis files into the folder given:
    write_seeds.py OGGENC FOLDER"""

import math
import os
import struct
import subprocess
import sys


def tone(frames, channels, rate):
    samples = []
    for i in range(frames):
        for c in range(channels):
            samples.append(int(12000 * (0.5 if c else 1.0) * math.sin(2 * math.pi * 440 * i / rate)))
    return struct.pack("<%dh" % len(samples), *samples)


def chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def wav(channels, rate, pcm, extension=False, extra=b""):
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * channels * 2, channels * 2, 16)
    if extension:
        fmt += struct.pack("<H", 0)
    body = b"WAVE" + chunk(b"fmt ", fmt) + extra + chunk(b"data", pcm)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main(argv):
    oggenc, out = argv
    shapes = [(1, 44100), (2, 44100), (1, 48000), (2, 48000)]
    for channels, rate in shapes:
        name = os.path.join(out, "tone_%d_%d" % (channels, rate))
        with open(name + ".wav", "wb") as f:
            f.write(wav(channels, rate, tone(2000, channels, rate)))
        subprocess.run([oggenc, "-Q", "-q", "0", "-o", name + ".ogg", name + ".wav"], check=True)
    with open(os.path.join(out, "listed.wav"), "wb") as f:
        f.write(wav(2, 44100, tone(300, 2, 44100), True, chunk(b"LIST", b"INFOtest")))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
