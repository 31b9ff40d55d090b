#!/usr/bin/env python3
"""Draws the tool bar's 46 button pictures and the settings page bar's pictures, and renders them.

Each picture is a 24x24 line drawing of our own. The strips are one row of 46 cells each:
images/strip.png (normal), images/strip_s.png (selected: on a pressed plate) and
images/strip_g.png (ghosted: grey and faded). Cell n is the picture of button ID n; cell 0 is
the separator. Rendering needs ImageMagick's `convert`; the build does not, the PNGs are kept in
the tree. The page bar's pictures are single 24x24 files, each with its selected form:
images/NAME.png and images/NAME_s.png.

    python3 tools/make_toolbar_images.py [--out images] [--svg DIR]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

CELL = 24
SCALE = 4  # drawn at 4x and boxed down, for even edges

INK = "#2d3b4e"
PAPER = "#ffffff"
BLUE = "#2f74d0"
LIGHT_BLUE = "#dce9fa"
GREEN = "#2e9e4f"
RED = "#d0413a"
ORANGE = "#e08a1e"
YELLOW = "#f7d74a"
FOLDER = "#f3c35b"
GREY = "#8a96a3"
LIGHT_GREY = "#d5dce4"

SW = 1.5  # the outline width everywhere


def line(x1, y1, x2, y2, color=INK, width=SW, extra=""):
    return (f'<line x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}" stroke="{color}" stroke-width="{width}" '
            f'stroke-linecap="round" {extra}/>')


def poly(points, color=INK, width=SW, fill="none", closed=False):
    tag = "polygon" if closed else "polyline"
    return (f'<{tag} points="{points}" fill="{fill}" stroke="{color}" stroke-width="{width}" '
            f'stroke-linecap="round" stroke-linejoin="round"/>')


def path(d, color=INK, width=SW, fill="none", extra=""):
    return (f'<path d="{d}" fill="{fill}" stroke="{color}" stroke-width="{width}" '
            f'stroke-linecap="round" stroke-linejoin="round" {extra}/>')


def rect(x, y, w, h, fill=PAPER, color=INK, rx=1, width=SW, extra=""):
    return (f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{rx}" fill="{fill}" stroke="{color}" '
            f'stroke-width="{width}" {extra}/>')


def circle(cx, cy, r, fill="none", color=INK, width=SW, extra=""):
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{fill}" stroke="{color}" stroke-width="{width}" {extra}/>'


def group(content, dx=0, dy=0, scale=1):
    return f'<g transform="translate({dx},{dy}) scale({scale})">{content}</g>'


# ---- shared shapes ----

def doc(lines=0, line_color=GREY):
    """A sheet with a folded corner, in the 24x24 box (x 5..19, y 2.5..21.5)."""
    s = path("M5.5 2.5 H14 L18.5 7 V21.5 H5.5 Z", fill=PAPER) + path("M14 2.5 V7 H18.5")
    for i in range(lines):
        y = 10 + 3 * i
        s += line(8, y, 16 if i % 2 == 0 else 14, y, line_color, 1.2)
    return s


def folder(front=FOLDER):
    return (path("M2.5 19.5 V5 H8.5 L10.5 7 H19 V10", fill=LIGHT_GREY) +
            path("M2.5 19.5 L5.5 10.5 H21.5 L18.5 19.5 Z", fill=front))


def badge(cx=17.5, cy=17.5, color=GREEN, r=5.2):
    return circle(cx, cy, r, fill=color, color=PAPER, width=1.2)


GLYPH = 2.0  # the white sign on a badge


def plus_badge(cx=17.5, cy=17.5, color=GREEN):
    return (badge(cx, cy, color) + line(cx - 2.6, cy, cx + 2.6, cy, PAPER, GLYPH) +
            line(cx, cy - 2.6, cx, cy + 2.6, PAPER, GLYPH))


def x_badge(cx=17.5, cy=17.5):
    d = 2.0
    return (badge(cx, cy, RED) + line(cx - d, cy - d, cx + d, cy + d, PAPER, GLYPH) +
            line(cx - d, cy + d, cx + d, cy - d, PAPER, GLYPH))


def arrow_badge(direction, cx=17.5, cy=17.5, color=GREEN):
    if direction == "down":
        a = line(cx, cy - 2.8, cx, cy + 2.4, PAPER, GLYPH) + poly(
            f"{cx - 2.3},{cy + 0.2} {cx},{cy + 2.5} {cx + 2.3},{cy + 0.2}", PAPER, GLYPH)
    else:  # right
        a = line(cx - 2.8, cy, cx + 2.4, cy, PAPER, GLYPH) + poly(
            f"{cx + 0.2},{cy - 2.3} {cx + 2.5},{cy} {cx + 0.2},{cy + 2.3}", PAPER, GLYPH)
    return badge(cx, cy, color) + a


def clock_badge(cx=17.5, cy=17.5):
    return (circle(cx, cy, 4.6, fill=PAPER, color=BLUE, width=1.4) + line(cx, cy, cx, cy - 2.8, INK, 1.2) +
            line(cx, cy, cx + 2, cy + 0.8, INK, 1.2))


def gear(cx, cy, color=ORANGE):
    # Teeth from a dashed thick ring around a solid hub.
    return (circle(cx, cy, 3.6, color=color, width=2.4, extra='stroke-dasharray="1.45 1.38"') +
            circle(cx, cy, 2.7, fill=color, color=color, width=0.1) + circle(cx, cy, 1.1, fill=PAPER, width=0))


def gear_badge(cx=17.5, cy=17.5):
    return circle(cx, cy, 5.2, fill=PAPER, color=PAPER, width=0.1) + gear(cx, cy)


def floppy(fill=BLUE):
    return (path("M3.5 3.5 H17 L20.5 7 V20.5 H3.5 Z", fill=fill) + rect(7.5, 3.5, 8, 5.5, PAPER, INK, 0.5, 1.2) +
            rect(6.5, 13, 11, 7.5, PAPER, INK, 0.5, 1.2) + line(8.5, 16, 15.5, 16, GREY, 1) +
            line(8.5, 18.2, 13.5, 18.2, GREY, 1))


def printer():
    return (rect(7, 2.5, 10, 6.5, PAPER, rx=0.5) + rect(2.5, 8.5, 19, 8.5, LIGHT_GREY, rx=2) +
            circle(18, 11.5, 0.9, fill=GREEN, width=0) + rect(6.5, 13.5, 11, 8, PAPER, rx=0.5) +
            line(8.5, 16.5, 15.5, 16.5, GREY, 1) + line(8.5, 19, 13.5, 19, GREY, 1))


def magnifier(cx=10, cy=10, r=5.5, handle=6.5):
    h0 = r * 0.72
    return (circle(cx, cy, r, fill=LIGHT_BLUE, width=2) +
            line(cx + h0, cy + h0, cx + h0 + handle * 0.707, cy + h0 + handle * 0.707, INK, 3))


def pencil(x=14, y=20):
    """A pencil lying from lower left (its tip at x,y) to upper right."""
    return group(path("M0 0 L1.2 -4 L8.5 -11.3 L11.3 -8.5 L4 -1.2 Z", fill=ORANGE, width=1.2) +
                 path("M0 0 L1.2 -4 L4 -1.2 Z", fill=PAPER, width=1.0), x, y)


def text_lines(ys, x1=4, lengths=None, color=INK, width=2):
    s = ""
    for i, y in enumerate(ys):
        s += line(x1, y, x1 + (lengths[i] if lengths else 16), y, color, width)
    return s


def swap_arrow():
    return path("M10 6.5 H14.5 A2.5 2.5 0 0 1 17 9 V11", BLUE, 1.6) + poly("14.8,9.6 17,11.8 19.2,9.6", BLUE, 1.6)


# ---- the pictures, by button ID ----

def p_separator():
    return line(12, 2.5, 12, 21.5, GREY, 1.2)


def p_justify(align):
    lengths = [16, 10, 14, 8]
    guide = {"left": 3, "center": 12, "right": 21}[align]
    s = line(guide, 3, guide, 21, BLUE, 1.2, 'stroke-dasharray="1.5 1.5"' if align == "center" else "")
    for i, n in enumerate(lengths):
        y = 6 + 4 * i
        if align == "left":
            x1 = 5
        elif align == "center":
            x1 = 12 - n / 2
        else:
            x1 = 19 - n
        s += line(x1, y, x1 + n, y, INK, 2)
    return s


def p_new():
    return doc() + plus_badge()


def p_open():
    return folder()


def p_open_new_page():
    return folder() + plus_badge(17.5, 17.5, GREEN)


def p_open_recents():
    return folder() + clock_badge()


def p_append():
    return doc(2) + line(8, 16, 13, 16, GREEN, 2) + arrow_badge("down", 17.5, 17.5, GREEN)


def p_save():
    return floppy()


def p_save_as():
    return group(floppy(), 0, 0, 0.8) + pencil(12, 21.5)


def p_save_all():
    return group(floppy(LIGHT_BLUE), 5, 0, 0.78) + group(floppy(), 0, 5, 0.78)


def p_export():
    return doc(3) + arrow_badge("right", 17.5, 17.5, GREEN)


def p_print():
    return printer()


def p_print_custom():
    return printer() + gear_badge(18, 18)


def p_close():
    return doc(3) + x_badge()


def p_close_all():
    return group(doc(), -2.5, -1.5, 0.9) + group(doc(2), 3, 2, 0.9) + x_badge(17.5, 17.5)


def p_close_others():
    return group(doc(), -1.5, -1.5, 0.8) + x_badge(6.5, 6.5) + group(doc(3), 6, 4.5, 0.8)


def p_about():
    return (circle(12, 12, 9, fill=BLUE, color=INK) + circle(12, 7.6, 1.3, fill=PAPER, width=0) +
            line(12, 11, 12, 17, PAPER, 2.4))


def p_iconify():
    return (rect(2.5, 3.5, 15, 12, PAPER, rx=1) + rect(2.5, 3.5, 15, 3, BLUE, rx=1) +
            rect(16, 16.5, 5.5, 5, BLUE, rx=0.8) + line(9, 10, 14.5, 15.5, GREEN, 1.8) +
            poly("14.8,12 14.8,15.8 11,15.8", GREEN, 1.8))


def p_quit():
    return path("M8 6.8 A7.2 7.2 0 1 0 16 6.8", RED, 2.4) + line(12, 3, 12, 11.5, RED, 2.4)


def p_cut():
    return (line(9, 15.5, 16.5, 3, INK, 1.8) + line(15, 15.5, 7.5, 3, INK, 1.8) + circle(7.5, 18, 3, color=RED, width=1.8) +
            circle(16.5, 18, 3, color=RED, width=1.8))


def p_copy():
    return (rect(3.5, 2.5, 11, 13.5, PAPER, rx=1) + rect(9.5, 8, 11, 13.5, PAPER, rx=1) +
            line(12, 12, 18, 12, BLUE, 1.2) + line(12, 15, 18, 15, BLUE, 1.2) + line(12, 18, 16, 18, BLUE, 1.2))


def p_paste():
    return (rect(4, 4.5, 16, 17, "#c8955a", rx=2) + rect(7, 8, 10, 11.5, PAPER, rx=0.5, width=1.2) +
            rect(8.5, 2.5, 7, 4, LIGHT_GREY, rx=1, width=1.2) + line(9, 12, 15, 12, GREY, 1) +
            line(9, 14.5, 15, 14.5, GREY, 1) + line(9, 17, 13, 17, GREY, 1))


def p_delete():
    return (line(4, 6, 20, 6, INK, 1.8) + path("M9.5 6 V3.5 H14.5 V6") +
            path("M6 6 L7.3 21 H16.7 L18 6", fill=LIGHT_GREY) + line(10, 9.5, 10, 18, GREY, 1.2) +
            line(14, 9.5, 14, 18, GREY, 1.2))


def p_undo():
    return path("M5 10 H14.5 A5.5 5.5 0 0 1 14.5 21 H9", BLUE, 2.2) + poly("9.5,5 4.5,10 9.5,15", BLUE, 2.2)


def p_redo():
    return f'<g transform="translate(24,0) scale(-1,1)">{p_undo()}</g>'


def p_erase():
    return (poly("10,9 15,4 21.5,10.5 16.5,15.5", INK, 1.4, "#f29a9a", closed=True) +
            poly("10,9 16.5,15.5 12,20 8,20 3.5,15.5", INK, 1.4, PAPER, closed=True) + line(12, 20.5, 21, 20.5, GREY, 1.2))


def p_select_all():
    return (rect(5.5, 5.5, 13, 13, LIGHT_BLUE, rx=0, width=0) +
            rect(2.5, 2.5, 19, 19, "none", BLUE, 0, 1.2, 'stroke-dasharray="2 1.5"') +
            text_lines([8.5, 12, 15.5], 7, [10, 8, 10], INK, 1.6))


def wrap_lines():
    return (line(3.5, 6, 16, 6, INK, 1.8) + path("M3.5 11 H14 A3 3 0 0 1 14 17 H9", INK, 1.8) +
            poly("10.5,15 8.5,17 10.5,19", INK, 1.8))


def p_wrap79():
    # A fixed margin: a solid red line with a stop at its foot.
    return wrap_lines() + line(19.5, 2.5, 19.5, 21.5, RED, 1.6) + line(17.5, 21.5, 21.5, 21.5, RED, 1.6)


def p_wrap_n():
    # A margin that moves: dashed, with arrows either way.
    return (wrap_lines() + line(19.5, 2.5, 19.5, 15, RED, 1.4, 'stroke-dasharray="1.6 1.4"') +
            line(15.5, 20, 23, 20, ORANGE, 1.4) + poly("17,18.5 15.5,20 17,21.5", ORANGE, 1.4) +
            poly("21.5,18.5 23,20 21.5,21.5", ORANGE, 1.4))


def p_unwrap():
    return (line(3.5, 5, 14, 5, INK, 1.8) + line(3.5, 9, 10, 9, INK, 1.8) + line(12, 11, 12, 15.5, BLUE, 1.8) +
            poly("9.5,13.5 12,16 14.5,13.5", BLUE, 1.8) + line(3.5, 19.5, 20.5, 19.5, INK, 1.8))


def p_upper():
    return (poly("3,20.5 8,4 13,20.5", INK, 2) + line(5, 15, 11, 15, INK, 2) + line(18.5, 20, 18.5, 6, BLUE, 1.8) +
            poly("15.5,9 18.5,6 21.5,9", BLUE, 1.8))


def p_lower():
    return (circle(8, 16, 3.6, color=INK, width=2) + line(11.6, 11.5, 11.6, 20.5, INK, 2) +
            line(18.5, 6, 18.5, 19.5, BLUE, 1.8) + poly("15.5,16.5 18.5,19.5 21.5,16.5", BLUE, 1.8))


def p_find():
    return magnifier(10, 10, 6, 7)


def p_find_next():
    return magnifier(8.5, 13, 5, 5.5) + poly("17,2 20.5,5.5 17,9", GREEN, 2) + line(12, 5.5, 20, 5.5, GREEN, 2)


def p_find_marked():
    return (rect(3, 7.5, 13, 4, YELLOW, YELLOW, 0.5, 0.1) + line(3.5, 4.5, 17, 4.5, GREY, 1.4) +
            line(4.5, 9.5, 14.5, 9.5, INK, 1.6) + line(3.5, 14.5, 9, 14.5, GREY, 1.4) + magnifier(15, 15, 4, 4.5))


def p_find_in_files():
    return group(doc(), -3, -1.5, 0.8) + group(doc(2), 1.5, 1, 0.8) + magnifier(15, 15, 4, 4.5)


def p_replace():
    return rect(2.5, 2.5, 8, 8, PAPER, rx=1) + rect(13.5, 13.5, 8, 8, BLUE, rx=1) + swap_arrow()


def p_replace_next():
    return p_replace() + poly("3,14 6,17 3,20", GREEN, 1.8) + poly("7,14 10,17 7,20", GREEN, 1.8)


def p_replace_all():
    s = ""
    for y in (2.5, 9.5, 16.5):
        s += rect(2.5, y, 5, 5, PAPER, rx=0.6, width=1.2) + rect(16.5, y, 5, 5, BLUE, rx=0.6, width=1.2)
        s += line(9.5, y + 2.5, 13.5, y + 2.5, BLUE, 1.4) + poly(f"12,{y + 1} 14,{y + 2.5} 12,{y + 4}", BLUE, 1.4)
    return s


def p_goto_line():
    s = rect(8, 10.5, 14, 5, LIGHT_BLUE, LIGHT_BLUE, 0.5, 0.1)
    for y in (4, 8, 17, 21):
        s += line(10, y, 20, y, GREY, 1.4)
    return s + line(10, 13, 20, 13, BLUE, 2) + line(2, 13, 6.5, 13, GREEN, 2) + poly("4.5,10.5 7,13 4.5,15.5", GREEN, 2)


def p_prefs():
    s = ""
    for y, x in ((6, 8), (12, 16), (18, 11)):
        s += line(3, y, 21, y, INK, 1.6) + circle(x, y, 2.3, fill=BLUE, color=INK, width=1.2)
    return s


def toolbar_frame():
    return (rect(2.5, 4.5, 19, 9, PAPER, rx=1.5) + rect(4.5, 6.5, 4.5, 5, BLUE, BLUE, 0.6, 0.1) +
            rect(10, 6.5, 4.5, 5, GREEN, GREEN, 0.6, 0.1) + rect(15.5, 6.5, 4, 5, ORANGE, ORANGE, 0.6, 0.1))


def p_toolbar_prefs():
    return toolbar_frame() + gear_badge(16.5, 17.5)


def p_look_prefs():
    return (path("M12 3 C6.5 3 2.5 7 2.5 11.8 C2.5 17 6.8 21 12.3 21 C14.2 21 14.6 19.6 13.9 18.4 "
                 "C13.1 17 14 15.6 15.7 15.6 H17.8 C20.1 15.6 21.5 14 21.5 11.7 C21.5 6.7 17.4 3 12 3 Z",
                 fill="#f4e6c8") + circle(7.5, 11, 1.7, fill=RED, width=0) + circle(10.5, 6.8, 1.7, fill=GREEN, width=0) +
            circle(15.5, 7, 1.7, fill=BLUE, width=0) + circle(8.3, 16, 1.7, fill=YELLOW, width=0))


def p_save_tooltypes():
    return (path("M3 12 L11.5 3.5 H19.5 V11.5 L11 20 Z", fill="#fde2a8") + circle(16, 7, 1.4, fill=PAPER, width=1.2) +
            line(8, 12, 11.5, 8.5, GREY, 1.2) + line(10, 14, 13.5, 10.5, GREY, 1.2) +
            group(floppy(), 13.5, 13.5, 0.42))


PICTURES = [
    p_separator,                    # 0
    lambda: p_justify("left"),      # 1
    lambda: p_justify("center"),    # 2
    lambda: p_justify("right"),     # 3
    p_new,                          # 4
    p_open,                         # 5
    p_open_new_page,                # 6
    p_open_recents,                 # 7
    p_append,                       # 8
    p_save,                         # 9
    p_save_as,                      # 10
    p_save_all,                     # 11
    p_export,                       # 12
    p_print,                        # 13
    p_print_custom,                 # 14
    p_close,                        # 15
    p_close_all,                    # 16
    p_close_others,                 # 17
    p_about,                        # 18
    p_iconify,                      # 19
    p_quit,                         # 20
    p_cut,                          # 21
    p_copy,                         # 22
    p_paste,                        # 23
    p_delete,                       # 24
    p_undo,                         # 25
    p_redo,                         # 26
    p_erase,                        # 27
    p_select_all,                   # 28
    p_wrap79,                       # 29
    p_wrap_n,                       # 30
    p_unwrap,                       # 31
    p_upper,                        # 32
    p_lower,                        # 33
    p_find,                         # 34
    p_find_next,                    # 35
    p_find_marked,                  # 36
    p_find_in_files,                # 37
    p_replace,                      # 38
    p_replace_next,                 # 39
    p_replace_all,                  # 40
    p_goto_line,                    # 41
    p_prefs,                        # 42
    p_toolbar_prefs,                # 43 (also the "Drop a button!" placeholder)
    p_look_prefs,                   # 44
    p_save_tooltypes,               # 45
]
assert len(PICTURES) == 46


# ---- the settings window's page bar ----

def p_brush():
    """A paint brush lying from lower left (its wet tip) to upper right (its handle)."""
    return (path("M14 10 L20.5 3.5 A1.4 1.4 0 0 1 22.5 5.5 L16 12 Z", fill="#c8955a") +
            path("M11 9 L15 13 L13.5 14.5 L9.5 10.5 Z", fill=LIGHT_GREY, width=1.2) +
            path("M9.5 10.5 L13.5 14.5 C12 18 8.5 21.5 2.5 21.5 C2.5 16 6 12 9.5 10.5 Z", fill=RED) +
            path("M5 19 C7 18.5 9 16.5 10 14", PAPER, 1.1))


def p_key_fn():
    """A key cap marked "Fn", drawn with strokes so that no font is needed."""
    letters = (line(7.5, 8, 7.5, 15, INK, 1.6) + line(7.5, 8, 11.2, 8, INK, 1.6) + line(7.5, 11.3, 10.4, 11.3, INK, 1.6) +
               path("M13.3 15 V10.5 M13.3 12 C13.3 9.6 17.2 9.6 17.2 12 V15", INK, 1.6))
    return (rect(2.5, 3.5, 19, 17, LIGHT_GREY, rx=3) + rect(4.5, 4.5, 15, 13, PAPER, rx=2, width=1.0) + letters)


def p_history_save():
    """A clock over a disk: what was open is saved from time to time."""
    return group(floppy(), 0, 4, 0.82) + circle(16.5, 7.5, 5.8, fill=PAPER, color=PAPER, width=0.1) + \
        circle(16.5, 7.5, 5, fill=PAPER, color=BLUE, width=1.5) + line(16.5, 7.5, 16.5, 4.3, INK, 1.3) + \
        line(16.5, 7.5, 18.8, 8.6, INK, 1.3)


def p_edit():
    """A pencil on a sheet of paper."""
    return doc(4) + pencil(9.5, 21)


PAGE_PICTURES = {
    "brush": p_brush,
    "key_fn": p_key_fn,
    "historysave": p_history_save,
    "edit": p_edit,
}


# ---- the panels' small bars ----

def p_cancel():
    """A red disc with a white cross: closes a panel."""
    c, d = 12, 4.2
    return (circle(c, c, 9, fill=RED, color=PAPER, width=1.4) + line(c - d, c - d, c + d, c + d, PAPER, 2.6) +
            line(c - d, c + d, c + d, c - d, PAPER, 2.6))


def p_page_step(forward):
    """A page with an arrow beside it: the next or the previous place found."""
    arrow = (line(13.5, 12, 21.5, 12, GREEN, 2.2) + poly("18,8.5 21.5,12 18,15.5", GREEN, 2.2) if forward else
             line(2.5, 12, 10.5, 12, GREEN, 2.2) + poly("6,8.5 2.5,12 6,15.5", GREEN, 2.2))
    return group(doc(3), 5 if not forward else -3, 0, 1) + arrow


PANEL_PICTURES = {
    "cancel": p_cancel,
    "jump_line": p_goto_line,
    "page_previous": lambda: p_page_step(False),
    "page_next": lambda: p_page_step(True),
    "replace": p_replace,
    "replaceall": p_replace_all,
}


def plate():
    """The pressed look of a selected button, behind its picture."""
    return rect(0.5, 0.5, 23, 23, "#cfe0f7", "#5b8fd6", 3, 1)


def strip_svg(selected):
    cells = []
    for n, draw in enumerate(PICTURES):
        body = draw()
        if selected and n != 0:
            body = plate() + group(body, 0.5, 0.5, 0.96)
        # Every picture stays inside its own cell (the renderer has no clipping).
        cells.append(f'<g transform="translate({CELL * n},0)">{body}</g>')
    width = CELL * len(PICTURES)
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{CELL}" '
            f'viewBox="0 0 {width} {CELL}">{"".join(cells)}</svg>\n')


def single_svg(draw, selected):
    body = draw()
    if selected:
        body = plate() + group(body, 0.5, 0.5, 0.96)
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{CELL}" height="{CELL}" '
            f'viewBox="0 0 {CELL} {CELL}">{body}</svg>\n')


def render(svg_file, png_file, ghosted=False, cells=len(PICTURES)):
    width = CELL * cells
    cmd = ["convert", "-background", "none", "-density", str(96 * SCALE), "MSVG:" + svg_file,
           "-filter", "box", "-resize", f"{width}x{CELL}!"]
    if ghosted:
        # Grey, lighter, and half as opaque.
        cmd += ["-modulate", "115,0", "-channel", "A", "-evaluate", "multiply", "0.45", "+channel"]
    cmd += ["-strip", "-depth", "8", "PNG32:" + png_file]
    subprocess.run(cmd, check=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "images"))
    parser.add_argument("--svg", help="also keep the SVG sources in this drawer")
    args = parser.parse_args()
    if not shutil.which("convert"):
        sys.exit("make_toolbar_images: ImageMagick's convert is needed")
    with tempfile.TemporaryDirectory() as tmp:
        normal = os.path.join(tmp, "strip.svg")
        selected = os.path.join(tmp, "strip_s.svg")
        with open(normal, "w") as f:
            f.write(strip_svg(False))
        with open(selected, "w") as f:
            f.write(strip_svg(True))
        render(normal, os.path.join(args.out, "strip.png"))
        render(selected, os.path.join(args.out, "strip_s.png"))
        render(normal, os.path.join(args.out, "strip_g.png"), ghosted=True)
        svgs = [normal, selected]
        for name, draw in PAGE_PICTURES.items():
            for suffix, sel in (("", False), ("_s", True)):
                svg = os.path.join(tmp, f"{name}{suffix}.svg")
                with open(svg, "w") as f:
                    f.write(single_svg(draw, sel))
                render(svg, os.path.join(args.out, f"{name}{suffix}.png"), cells=1)
                svgs.append(svg)
        # The panels' bars also have a ghosted picture for a disabled button.
        for name, draw in PANEL_PICTURES.items():
            for suffix, sel, ghosted in (("", False, False), ("_s", True, False), ("_g", False, True)):
                svg = os.path.join(tmp, f"{name}{suffix}.svg")
                with open(svg, "w") as f:
                    f.write(single_svg(draw, sel))
                render(svg, os.path.join(args.out, f"{name}{suffix}.png"), ghosted=ghosted, cells=1)
                svgs.append(svg)
        if args.svg:
            os.makedirs(args.svg, exist_ok=True)
            for svg in svgs:
                shutil.copy(svg, args.svg)


if __name__ == "__main__":
    main()
