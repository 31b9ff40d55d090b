#!/usr/bin/env python3
"""Draws the program's logo and writes it as an IFF ILBM picture.

The logo is our own drawing: a quill feather and the name "Quillax" in stroked letters, ink on
a transparent ground, edges smoothed with 4x4 samples per pixel. 32 colours: 0 is the
transparent ground, 1 to 15 shade from the ground to ink, 16 to 31 from the ground to the
feather's blue. The picture is kept in the tree (images/logo.iff); the build does not run this.

    python3 tools/make_logo.py [--out images/logo.iff]
"""

import argparse
import math
import os
import struct

W, H = 272, 72
SS = 4  # samples per pixel along each axis
GROUND = (0xF4, 0xF6, 0xF9)
INK = (0x2D, 0x3B, 0x4E)
BLUE = (0x2F, 0x74, 0xD0)

BASE = 58  # baseline of the letters
CAP = 40
XH = 26
STROKE = 6.0


def blend(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


class Samples:
    """A grid of samples, SS x SS per pixel, that shapes are stamped on."""

    def __init__(self):
        self.w, self.h = W * SS, H * SS
        self.on = bytearray(self.w * self.h)

    def segment(self, x1, y1, x2, y2, width):
        """A stroke of the given width from (x1,y1) to (x2,y2), round ends; pixel units."""
        r = width * SS / 2
        ax, ay, bx, by = x1 * SS, y1 * SS, x2 * SS, y2 * SS
        dx, dy = bx - ax, by - ay
        ll = dx * dx + dy * dy
        x0, x1s = int(max(0, min(ax, bx) - r)), int(min(self.w - 1, max(ax, bx) + r))
        y0, y1s = int(max(0, min(ay, by) - r)), int(min(self.h - 1, max(ay, by) + r))
        r2 = r * r
        for sy in range(y0, y1s + 1):
            py = sy + 0.5
            row = sy * self.w
            for sx in range(x0, x1s + 1):
                px = sx + 0.5
                t = 0.0 if ll == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / ll))
                qx, qy = ax + t * dx - px, ay + t * dy - py
                if qx * qx + qy * qy <= r2:
                    self.on[row + sx] = 1

    def polyline(self, points, width):
        for (a, b) in zip(points, points[1:]):
            self.segment(a[0], a[1], b[0], b[1], width)

    def disc(self, cx, cy, radius):
        self.segment(cx, cy, cx, cy, radius * 2)

    def coverage(self, x, y):
        n = 0
        for sy in range(y * SS, y * SS + SS):
            row = sy * self.w
            for sx in range(x * SS, x * SS + SS):
                n += self.on[row + sx]
        return n / (SS * SS)


def arc(cx, cy, rx, ry, a0, a1, steps=24):
    """Points on an ellipse from angle a0 to a1 (degrees, y downwards)."""
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]


def letters(ink, x):
    """Strokes "Quillax" from x on the baseline."""
    s = STROKE
    # Q
    ink.polyline(arc(x + 18, BASE - CAP / 2, 16, CAP / 2 - 2, 0, 360, 48), s)
    ink.segment(x + 22, BASE - 9, x + 35, BASE + 3, s)
    x += 44
    # u
    ink.polyline([(x + 3, BASE - XH), (x + 3, BASE - 9)] + arc(x + 12, BASE - 9, 9, 8, 180, 0, 16), s)
    ink.segment(x + 21, BASE - XH, x + 21, BASE, s)
    x += 31
    # i
    ink.segment(x + 3, BASE - XH, x + 3, BASE, s)
    ink.disc(x + 3, BASE - XH - 9, 3.6)
    x += 13
    # l, l
    for _ in range(2):
        ink.segment(x + 3, BASE - CAP - 2, x + 3, BASE, s)
        x += 13
    # a
    ink.polyline(arc(x + 12, BASE - XH / 2, 10, XH / 2, 0, 360, 40), s)
    ink.segment(x + 22, BASE - XH, x + 22, BASE, s)
    x += 33
    # x
    ink.segment(x + 2, BASE - XH, x + 21, BASE, s)
    ink.segment(x + 21, BASE - XH, x + 2, BASE, s)


def bezier(p0, p1, p2, t):
    u = 1 - t
    return (u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0], u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1])


def feather(vane, ink):
    """A quill: a curved shaft with a vane that swells towards the tip."""
    p0, p1, p2 = (12, 68), (22, 26), (62, 6)
    spine = [bezier(p0, p1, p2, i / 120) for i in range(121)]
    for i, (px, py) in enumerate(spine):
        t = i / 120
        if t < 0.22:
            continue
        width = 12 * math.sin(math.pi * (t - 0.22) / 0.78) ** 0.7
        if width > 0.5:
            vane.disc(px, py, width)
    # The shaft over the vane.
    ink.polyline(spine, 2.2)


def render():
    vane, ink = Samples(), Samples()
    feather(vane, ink)
    letters(ink, 80)
    pixels = []
    for y in range(H):
        row = []
        for x in range(W):
            i = ink.coverage(x, y)
            v = vane.coverage(x, y)
            if i >= 0.5 or (i > 0 and v == 0):
                row.append(1 + min(14, round(i * 14)))
            elif v > 0:
                row.append(16 + min(15, round(v * 15)))
            else:
                row.append(0)
        pixels.append(row)
    return pixels


def palette():
    colours = [GROUND]
    colours += [blend(GROUND, INK, (n + 1) / 15) for n in range(15)]
    colours += [blend(GROUND, BLUE, n / 15) for n in range(16)]
    return colours


def chunk(name, data):
    out = name + struct.pack(">I", len(data)) + data
    return out + (b"\0" if len(data) & 1 else b"")


def ilbm(pixels, colours, planes=5):
    row_bytes = (W + 15) // 16 * 2
    # width, height, x, y, planes, masking (transparent colour), compression none, pad,
    # transparent colour 0, aspect 1:1, page size
    bmhd = struct.pack(">HHhhBBBBHBBhh", W, H, 0, 0, planes, 2, 0, 0, 0, 1, 1, W, H)
    cmap = b"".join(bytes(c) for c in colours)
    body = bytearray()
    for row in pixels:
        for plane in range(planes):
            bits = bytearray(row_bytes)
            for x, index in enumerate(row):
                if index >> plane & 1:
                    bits[x >> 3] |= 0x80 >> (x & 7)
            body += bits
    form = b"ILBM" + chunk(b"BMHD", bmhd) + chunk(b"CMAP", cmap) + chunk(b"BODY", bytes(body))
    return b"FORM" + struct.pack(">I", len(form)) + form


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "images", "logo.iff"))
    args = parser.parse_args()
    with open(args.out, "wb") as f:
        f.write(ilbm(render(), palette()))


if __name__ == "__main__":
    main()
