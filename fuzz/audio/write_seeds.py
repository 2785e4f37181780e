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


def ogg_crc(page):
    crc = 0
    for byte in page:
        crc ^= byte << 24
        for _ in range(8):
            crc = (crc << 1) ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def pages(ogg):
    at = 0
    while at < len(ogg):
        count = ogg[at + 26]
        size = 27 + count + sum(ogg[at + 27:at + 27 + count])
        yield ogg[at:at + size]
        at += size


def damaged_setup(ogg):
    """The stream with a byte of its setup header flipped and the page's CRC made right again, so the page
    is read and the header fails to decode."""
    out = []
    for index, page in enumerate(pages(ogg)):
        page = bytearray(page)
        if index == 1:
            page[len(page) - 20] ^= 0xFF
            page[22:26] = b"\0\0\0\0"
            page[22:26] = struct.pack("<I", ogg_crc(page))
        out.append(bytes(page))
    return b"".join(out)


def main(argv):
    oggenc, out = argv
    shapes = [(1, 44100), (2, 44100), (1, 48000), (2, 48000)]
    for channels, rate in shapes:
        name = os.path.join(out, "tone_%d_%d" % (channels, rate))
        with open(name + ".wav", "wb") as f:
            f.write(wav(channels, rate, tone(2000, channels, rate)))
        subprocess.run([oggenc, "-Q", "-q", "0", "-o", name + ".ogg", name + ".wav"], check=True)
    # Two links, the second with a setup header that fails: libvorbisfile's own leak on such files must not
    # show as a finding.
    links = []
    for serial, (channels, rate) in enumerate(shapes[:2], 1):
        name = os.path.join(out, "link_%d" % serial)
        subprocess.run([oggenc, "-Q", "-q", "0", "-s", str(serial), "-o", name + ".ogg",
                        os.path.join(out, "tone_%d_%d.wav" % (channels, rate))], check=True)
        with open(name + ".ogg", "rb") as f:
            links.append(f.read())
        os.remove(name + ".ogg")
    with open(os.path.join(out, "chained_damaged.ogg"), "wb") as f:
        f.write(links[0] + damaged_setup(links[1]))
    with open(os.path.join(out, "listed.wav"), "wb") as f:
        f.write(wav(2, 44100, tone(300, 2, 44100), True, chunk(b"LIST", b"INFOtest")))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
