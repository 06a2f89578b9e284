#!/usr/bin/env python3
"""Writes the text screen's font as a C++ table: the 8 x 16 glyph of each code page 437 character, taken from a
PSF console font with a Unicode table (Debian's console-setup-linux: Uni2-VGA16.psf.gz).

    make_text_font.py FONT.psf[.gz] CP437_TABLE.inc OUT.inc

Characters the font lacks are left blank and named on standard error."""
import gzip
import re
import struct
import sys


def read_psf(path):
    data = open(path, "rb").read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    if data[:2] == b"\x36\x04":  # PSF 1: 256 or 512 glyphs of 8 pixels a row
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
        table, width = data[4 + count * height:], 8
        entries = struct.unpack("<%dH" % (len(table) // 2), table[:len(table) // 2 * 2]) if mode & 2 else []
        end, sequence = 0xFFFF, 0xFFFE
    elif data[:4] == b"\x72\xb5\x4a\x86":  # PSF 2
        _, header, flags, count, size, height, width = struct.unpack("<7I", data[4:32])
        if width > 8:
            raise SystemExit("make_text_font: only fonts 8 pixels wide are read")
        glyphs = [data[header + i * size:header + (i + 1) * size] for i in range(count)]
        table = data[header + count * size:]
        entries = decode_utf8_table(table) if flags & 1 else []
        end, sequence = -1, -2
    else:
        raise SystemExit("make_text_font: %s is not a PSF font" % path)
    if height != 16 or width != 8:
        raise SystemExit("make_text_font: the text screen wants 8 x 16 glyphs, %s has %d x %d" % (path, width, height))
    unicode_to_glyph = {}
    glyph, in_sequence = 0, False
    for value in entries:
        if value == end:
            glyph, in_sequence = glyph + 1, False
        elif value == sequence:
            in_sequence = True
        elif not in_sequence:
            unicode_to_glyph.setdefault(value, glyph)
    return glyphs, unicode_to_glyph


def decode_utf8_table(table):
    values = []
    for entry in table.split(b"\xff"):
        parts = entry.split(b"\xfe")
        values.extend(ord(ch) for ch in parts[0].decode("utf-8", "replace"))
        for part in parts[1:]:
            values.append(-2)
            values.extend(ord(ch) for ch in part.decode("utf-8", "replace"))
        values.append(-1)
    return values[:-1]


def main():
    font, cp437, out = sys.argv[1:4]
    codepoints = [int(v, 16) for v in re.findall(r"0x([0-9A-Fa-f]{4})", open(cp437).read())]
    if len(codepoints) != 256:
        raise SystemExit("make_text_font: %s does not list 256 characters" % cp437)
    glyphs, unicode_to_glyph = read_psf(font)
    missing = []
    lines = []
    for code, cp in enumerate(codepoints):
        index = unicode_to_glyph.get(cp)
        if index is None:
            missing.append("%02X" % code)
            rows = bytes(16)
        else:
            rows = glyphs[index]
        lines.append("    {" + ", ".join("0x%02X" % b for b in rows) + "},  // %02X U+%04X" % (code, cp))
    if missing:
        print("make_text_font: blank for the codes the font lacks: " + " ".join(missing), file=sys.stderr)
    with open(out, "w") as f:
        f.write("// Made by tools/text_font/make_text_font.py from %s: each code page 437\n" % font.split("/")[-1])
        f.write("// character's 16 rows, the leftmost pixel in the top bit.\n")
        f.write("\n".join(lines) + "\n")


main()
