#!/usr/bin/env python3
# Generates platform/font.cpp, the 8x8 and 8x16 bitmap fonts of the character grid in
# code page 437 order (bit 7 = left pixel), from two freely licensed sources:
#   8x8:  the public-domain font8x8 headers font8x8_basic.h and font8x8_block.h by
#         Daniel Hepper (dhepper/font8x8 on GitHub)
#   8x16: Terminus Font 8x16 as shipped in Debian's console-setup-linux package
#         (/usr/share/consolefonts/Uni2-Terminus16.psf.gz, SIL OFL 1.1; the licence
#         text comes from keyboard-configuration's copyright.fonts.gz).
# Glyphs a source lacks (the 8x8 arrows 24/25, the 8x16 dark shade and half blocks)
# are drawn here.
#
# Usage:
#   scripts/make_font.py FONT8X8_BASIC_H FONT8X8_BLOCK_H PSF_GZ COPYRIGHT_FONTS_GZ > platform/font.cpp
import gzip
import re
import struct
import sys

# Code page 437 as Unicode: the graphic glyphs of codes 1..31 and 127, then the
# upper half through Python's own cp437 table.
_LOW = ("\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b"
        "\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f"
        "\u2194\u25b2\u25bc")
CP437 = ([None] + [ord(c) for c in _LOW] + list(range(32, 127)) + [0x2302]
         + [ord(bytes([i]).decode("cp437")) for i in range(128, 256)])


def reverse_bits(b):
    return int(f"{b:08b}"[::-1], 2)


def load_font8x8(paths):
    """Unicode -> 8 rows from font8x8 headers, whose bit 0 is the left pixel."""
    glyphs = {}
    row = re.compile(r"\{([^}]*)\}\s*,?\s*//\s*U\+([0-9A-Fa-f]{4})")
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for line in f:
                m = row.search(line)
                if not m:
                    continue
                values = [int(v, 16) for v in m.group(1).split(",") if v.strip()]
                glyphs[int(m.group(2), 16)] = [reverse_bits(v) for v in values]
    return glyphs


def load_psf(path):
    """Unicode -> rows from a PSF (version 1 or 2) with a Unicode table; bit 7 is left."""
    data = gzip.open(path).read()
    mapping = {}
    if data[:4] == b"\x72\xb5\x4a\x86":
        _, header, flags, count, size, height, width = struct.unpack("<7I", data[4:32])
        if width != 8 or height != 16 or not flags & 1:
            sys.exit(f"{path}: expected an 8x16 font with a Unicode table")
        table, pos = data[header + count * size:], 0
        for g in range(count):
            end = table.index(b"\xff", pos)
            singles = table[pos:end].split(b"\xfe")[0].decode("utf-8")
            pos = end + 1
            for ch in singles:
                mapping.setdefault(ord(ch), data[header + g * size:header + (g + 1) * size])
    else:
        mode, size = data[2], data[3]
        count = 512 if mode & 1 else 256
        if size != 16 or not mode & 2:
            sys.exit(f"{path}: expected an 8x16 font with a Unicode table")
        table, g, pos = data[4 + count * size:], 0, 0
        while pos + 1 < len(table) and g < count:
            (u,) = struct.unpack("<H", table[pos:pos + 2])
            pos += 2
            if u == 0xFFFF:
                g += 1
            elif u != 0xFFFE:
                mapping.setdefault(u, data[4 + g * size:4 + (g + 1) * size])
    return {u: list(rows) for u, rows in mapping.items()}


def terminus_licence(path):
    text = gzip.open(path).read().decode("utf-8")
    start = text.index("Terminus Font is licensed")
    end = text.index("\n== ", start)
    return text[start:end].rstrip()


def build_8x8(source):
    font = [[0] * 8 for _ in range(256)]
    for code in range(256):
        u = CP437[code]
        if u is not None and u in source and (code >= 32 or u >= 0x2000):
            font[code] = source[u]
    # The arrows of the list scroll cells, drawn here because font8x8 has none.
    font[24] = [0x18, 0x3C, 0x7E, 0x18, 0x18, 0x18, 0x18, 0x00]
    font[25] = [0x18, 0x18, 0x18, 0x18, 0x7E, 0x3C, 0x18, 0x00]
    return font


def build_8x16(source):
    font = [[0] * 16 for _ in range(256)]
    for code in range(1, 256):
        if CP437[code] in source:
            font[code] = source[CP437[code]]
    # Terminus has no dark shade: the complement of its light shade gives the
    # matching 3/4 pattern. Half blocks are plain geometry.
    font[178] = [~b & 0xFF for b in source[0x2591]]
    font[220] = [0x00] * 8 + [0xFF] * 8
    font[221] = [0xF0] * 16
    font[222] = [0x0F] * 16
    font[223] = [0xFF] * 8 + [0x00] * 8
    return font


def label(code):
    u = CP437[code]
    if u is None:
        return ""
    return f"U+{u:04X} '{chr(u)}'" if 32 < u < 127 else f"U+{u:04X}"


def emit(name, font, rows):
    out = [f"const uint8_t {name}[256][{rows}] = {{"]
    for code, glyph in enumerate(font):
        values = ", ".join(f"0x{b:02X}" for b in glyph)
        out.append(f"    {{{values}}},  // {code:3d} {label(code)}".rstrip())
    out.append("};")
    return "\n".join(out)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__ or "usage: make_font.py BASIC_H BLOCK_H PSF_GZ COPYRIGHT_FONTS_GZ")
    small = build_8x8(load_font8x8(sys.argv[1:3]))
    large = build_8x16(load_psf(sys.argv[3]))
    licence = "\n".join(("// " + line).rstrip() for line in terminus_licence(sys.argv[4]).splitlines())
    print(f"""\
// Bitmap fonts of the character grid: 256 glyphs each in code page 437 order,
// one byte per row, bit 7 the left pixel. Generated by scripts/make_font.py.
//
// kFont8x8: glyphs from font8x8 by Daniel Hepper (after Marcel Sondaar's font8_8),
// public domain; the arrows 24 and 25 were drawn for this program.
// kFont8x16: glyphs from Terminus Font 8x16 by Dimitar Toshkov Zhekov, taken from
// Debian's console fonts, under the SIL Open Font License 1.1 (notice and licence
// text at the end of this file); the dark shade 178 and the half blocks 220..223
// were drawn for this program.
#include "platform/font.h"

{emit("kFont8x8", small, 8)}

{emit("kFont8x16", large, 16)}

// Licence of the kFont8x16 glyph data:
//
{licence}""")


if __name__ == "__main__":
    main()
