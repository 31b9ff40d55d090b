#!/usr/bin/env python3
"""Draws the two pictures of the print options window and writes them as IFF ILBM files.

images/textWrap.iff shows a page whose long line goes on in the next line; images/textAdapted.iff
a page whose whole text is scaled down to fit the paper's width. Each is a small drawing of our
own, made pixel by pixel here and packed into a 24-plane ILBM. The build does not need this: the
pictures are kept in the tree.

    python3 tools/make_print_pictures.py [--out images]
"""

import argparse
import os
import struct

W, H = 64, 80
BACK = (0xE8, 0xEC, 0xF1)
INK = (0x2D, 0x3B, 0x4E)
PAPER = (0xFF, 0xFF, 0xFF)
TEXT = (0x5A, 0x6B, 0x80)
ACCENT = (0x2F, 0x74, 0xD0)


class Canvas:
    def __init__(self):
        self.px = [list(BACK) for _ in range(W * H)]

    def dot(self, x, y, colour):
        if 0 <= x < W and 0 <= y < H:
            self.px[y * W + x] = list(colour)

    def box(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, colour)

    def line(self, x0, y0, x1, y1, colour):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.dot(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), colour)

    def raw(self):
        return bytes(c for p in self.px for c in p)


def page():
    # A sheet with its corner folded.
    c = Canvas()
    c.box(8, 4, 55, 75, PAPER)
    for y in range(4, 14):
        for x in range(46 + (y - 4), 56):
            c.dot(x, y, BACK)
    c.line(8, 4, 46, 4, INK)
    c.line(46, 4, 55, 13, INK)
    c.line(55, 13, 55, 75, INK)
    c.line(55, 75, 8, 75, INK)
    c.line(8, 75, 8, 4, INK)
    c.line(46, 4, 46, 13, INK)
    c.line(46, 13, 55, 13, INK)
    return c


def text_lines(c, rows, x, width, thick, colour=TEXT):
    for y, w in rows:
        c.box(x, y, x + int(w * width), y + thick - 1, colour)


def wrap_picture():
    # Short lines, then one too long for the paper: it breaks and goes on in the next line.
    c = page()
    text_lines(c, [(20, 0.8), (26, 0.6), (32, 0.9)], 13, 38, 2)
    text_lines(c, [(40, 1.0)], 13, 38, 2, ACCENT)
    c.line(52, 41, 54, 43, ACCENT)
    c.line(54, 43, 54, 47, ACCENT)
    c.line(54, 47, 52, 49, ACCENT)
    c.line(52, 49, 16, 49, ACCENT)
    c.line(16, 49, 18, 47, ACCENT)
    c.line(16, 49, 18, 51, ACCENT)
    text_lines(c, [(53, 0.45)], 13, 38, 2, ACCENT)
    text_lines(c, [(60, 0.7), (66, 0.5)], 13, 38, 2)
    return c.raw()


def adapted_picture():
    # Many small lines that together fill the paper's width, arrows out to its edges.
    c = page()
    widths = [1.0, 0.7, 0.9, 0.55, 1.0, 0.8, 0.6, 0.95, 0.75, 0.5, 0.85, 0.65, 0.9, 0.7]
    text_lines(c, [(24 + i * 3, w) for i, w in enumerate(widths)], 12, 40, 1)
    c.line(12, 16, 52, 16, ACCENT)
    c.line(12, 16, 15, 13, ACCENT)
    c.line(12, 16, 15, 19, ACCENT)
    c.line(52, 16, 49, 13, ACCENT)
    c.line(52, 16, 49, 19, ACCENT)
    return c.raw()


def ilbm(raw):
    """A 24-plane ILBM: red planes 0-7, green 8-15, blue 16-23, each bit 0 first, no compression."""
    row_bytes = (W + 15) // 16 * 2
    body = bytearray()
    for y in range(H):
        pixels = raw[y * W * 3:(y + 1) * W * 3]
        for channel in range(3):
            for bit in range(8):
                plane = bytearray(row_bytes)
                for x in range(W):
                    if pixels[x * 3 + channel] >> bit & 1:
                        plane[x // 8] |= 0x80 >> (x % 8)
                body += plane
    bmhd = struct.pack(">HHhhBBBBHBBhh", W, H, 0, 0, 24, 0, 0, 0, 0, 1, 1, W, H)

    def chunk(name, data):
        pad = b"\0" if len(data) % 2 else b""
        return name + struct.pack(">I", len(data)) + data + pad

    form = b"ILBM" + chunk(b"BMHD", bmhd) + chunk(b"BODY", bytes(body))
    return b"FORM" + struct.pack(">I", len(form)) + form


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "images"))
    args = parser.parse_args()
    for name, raw in (("textWrap.iff", wrap_picture()), ("textAdapted.iff", adapted_picture())):
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(ilbm(raw))


if __name__ == "__main__":
    main()
