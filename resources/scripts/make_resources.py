#!/usr/bin/env python3
"""Writes the generated embedded files into resources/.

    python3 resources/scripts/make_resources.py

Deterministic: running it again writes the same bytes. What it does not write: the two fonts, which
the build copies from the installed Inter faces, and the update key (make_update_key.sh), which is
made once and kept.
"""

import pathlib
import struct
import zlib

import icons
import presetbank
import sounds

RESOURCES = pathlib.Path(__file__).resolve().parent.parent


def png_bytes(width, height, rgba):
    """A single-colour RGBA image; every row repeats, so it compresses to very little."""

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    row = b"\0" + bytes(rgba) * width
    pixels = zlib.compress(row * height, 9)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", pixels) + chunk(b"IEND", b"")


# Backgrounds: file name -> (width, height, RGBA colour).
BACKGROUNDS = {
    "BG-GRAY-All.png": (1841, 971, (0x2C, 0x2D, 0x2C, 0xFF)),
    # Light: the synthesizer panel draws its captions and marks on it in the dark panel colour.
    "BG-GRAY-plain.png": (1841, 970, (0xC8, 0xC8, 0xC6, 0xFF)),
}

# Firmware images and init packets: file name -> (size in bytes, what it stands in for).
FIRMWARE = {
    "yuvo.bin": (176256, "main controller firmware application image, offered as version 1.7.2"),
    "yuvo.dat": (142, "init packet of yuvo.bin"),
    "yuvofront.bin": (66720, "Yuvofront firmware application image, offered as version 1.2.0"),
    "yuvofront.dat": (142, "init packet of yuvofront.bin"),
}


def placeholder_bytes(name, size, what):
    """Readable text that says what the file is not, repeated to the exact size of the real file."""
    head = f"KESTROVA PLACEHOLDER {name}: not a firmware image. Stands in for the {what}.\n"
    if len(head) > size:
        head = f"KESTROVA PLACEHOLDER {name} - not firmware.\n"
    filler = f"PLACEHOLDER {name} ".encode()
    body = head.encode()
    while len(body) < size:
        body += filler
    return body[:size]


def write(name, data):
    path = RESOURCES / name
    if not path.exists() or path.read_bytes() != data:
        path.write_bytes(data)
        print(f"wrote {name} ({len(data)} bytes)")


def main():
    for name, (size, what) in FIRMWARE.items():
        write(name, placeholder_bytes(name, size, what))
    for name, (width, height, colour) in BACKGROUNDS.items():
        write(name, png_bytes(width, height, colour))
    for name, make in icons.ICONS.items():
        write(name, make().encode())
    for name, (size, renderer) in sounds.SOUNDS.items():
        data = sounds.render(size, renderer)
        assert len(data) == size, name
        write(name, data)
    write("default.xml", presetbank.default_bank_xml())


if __name__ == "__main__":
    main()
