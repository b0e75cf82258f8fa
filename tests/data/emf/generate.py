#!/usr/bin/env python3
"""Writes the two small page fixtures of this folder: enhanced metafiles with a header record,
a few EMR_EXTTEXTOUTW text records (UTF-16 German text, one advance per glyph) and EMR_EOF.
Run it from anywhere; it writes next to itself."""
import os
import struct


def text_record(text, row):
    data = text.encode("utf-16-le")
    chars = len(text)
    string_bytes = (chars * 2 + 3) // 4 * 4
    size = 76 + string_bytes + chars * 4
    r = bytearray(size)
    y = 250 + row * 60
    struct.pack_into("<II", r, 0, 84, size)                      # EMR_EXTTEXTOUTW
    struct.pack_into("<iiii", r, 8, 150, y, 150 + chars * 24, y + 50)
    struct.pack_into("<Iff", r, 24, 1, 1.0, 1.0)                 # GM_COMPATIBLE, scales
    struct.pack_into("<iiIII", r, 36, 150, y, chars, 76, 0)      # reference, count, offString, options
    struct.pack_into("<iiii", r, 56, 0, 0, -1, -1)
    struct.pack_into("<I", r, 72, 76 + string_bytes)             # offDx
    r[76:76 + len(data)] = data
    for c in range(chars):
        struct.pack_into("<I", r, 76 + string_bytes + c * 4, 24)
    return bytes(r)


def page(lines):
    body = b"".join(text_record(t, i) for i, t in enumerate(lines))
    body += struct.pack("<IIIII", 14, 20, 0, 16, 20)             # EMR_EOF
    h = bytearray(88)
    struct.pack_into("<II", h, 0, 1, 88)                         # EMR_HEADER
    struct.pack_into("<iiii", h, 8, 0, 0, 2479, 3507)            # bounds, pixels
    struct.pack_into("<iiii", h, 24, 0, 0, 20999, 29699)         # frame, 0.01 mm (A4)
    struct.pack_into("<IIII", h, 40, 0x464D4520, 0x10000, 88 + len(body), len(lines) + 2)
    struct.pack_into("<HH", h, 56, 1, 0)
    struct.pack_into("<ii", h, 72, 2480, 3508)                   # reference device, 300 dpi
    struct.pack_into("<ii", h, 80, 210, 297)
    return bytes(h) + body


here = os.path.dirname(os.path.abspath(__file__))
pages = {
    "page-1.emf": ["Provisionsabrechnung März", "Versicherungsmakler Müller & Söhne", "Summe: 1.234,56 €"],
    "page-2.emf": ["Seite 2", "Schadensfälle und Termine"],
}
for name, lines in pages.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(page(lines))
