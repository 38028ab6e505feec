#!/usr/bin/env python3
"""Draws the window's pictures: the 18 banner icons, the 6 language flags, the tab's close
box (croix.png) and the new-tab button (plus.png).

Writes the PNG files beside this script, anti-aliased by 4x4 supersampling. Uses only the
Python standard library, so the pictures can be remade anywhere:

    python3 resources/icons/make_icons.py

Shapes are given in pixels of the picture (y downwards); a later shape covers an earlier one.
The banner scales every picture to the height of its font, so the letters are drawn large
and bold, from a small bitmap font below.
"""

import math
import os
import struct
import zlib

SUPER = 4

# ---------------------------------------------------------------- shapes


def rect(x0, y0, x1, y1):
    return (x0, y0, x1, y1), lambda x, y: True


def rounded(x0, y0, x1, y1, r):
    def t(x, y):
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return (x0, y0, x1, y1), t


def circle(cx, cy, r):
    return (cx - r, cy - r, cx + r, cy + r), lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width):
    def t(x, y):
        d = math.hypot(x - cx, y - cy)
        return r - width / 2 <= d <= r + width / 2
    m = r + width
    return (cx - m, cy - m, cx + m, cy + m), t


def segment(x0, y0, x1, y1, width):
    r = width / 2.0
    dx, dy = x1 - x0, y1 - y0
    ll = dx * dx + dy * dy or 1e-9

    def t(x, y):
        k = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / ll))
        px, py = x0 + k * dx - x, y0 + k * dy - y
        return px * px + py * py <= r * r
    return (min(x0, x1) - r, min(y0, y1) - r, max(x0, x1) + r, max(y0, y1) + r), t


def polygon(pts):
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]

    def t(x, y):
        inside = False
        j = len(pts) - 1
        for i in range(len(pts)):
            xi, yi = pts[i]
            xj, yj = pts[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                inside = not inside
            j = i
        return inside
    return (min(xs), min(ys), max(xs), max(ys)), t


def arc(cx, cy, r, width, a0, a1):
    """A band along a circle from angle a0 to a1 (degrees, 0 right, 90 down)."""
    h = width / 2.0

    def t(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > h:
            return False
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360.0
        lo, hi = a0 % 360.0, a1 % 360.0
        return (lo <= a <= hi) if lo <= hi else (a >= lo or a <= hi)
    m = r + h
    return (cx - m, cy - m, cx + m, cy + m), t


# ---------------------------------------------------------------- letters

# A 5 x 7 bitmap font for the few letters the icons use.
FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01111", "10000", "10000", "10011", "10001", "10001", "01111"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
}


def text(s, x0, y0, cell, colour, gap=1.0):
    """Shapes of the letters of s, each 5 x 7 cells of size cell, from (x0, y0)."""
    shapes = []
    x = x0
    for ch in s:
        rows = FONT[ch]
        for r, row in enumerate(rows):
            for c, bit in enumerate(row):
                if bit == "1":
                    shapes.append((rect(x + c * cell, y0 + r * cell,
                                        x + (c + 1) * cell, y0 + (r + 1) * cell), colour))
        x += (5 + gap) * cell
    return shapes


def text_width(s, cell, gap=1.0):
    return (len(s) * (5 + gap) - gap) * cell


# ---------------------------------------------------------------- colours

INK = (40, 40, 40, 255)
WHITE = (255, 255, 255, 255)
RED = (214, 40, 40, 255)
DARK_RED = (150, 20, 20, 255)
GREEN = (40, 160, 60, 255)
DARK_GREEN = (20, 100, 35, 255)
BLUE = (40, 90, 210, 255)
DARK_BLUE = (20, 50, 140, 255)
GREY = (120, 120, 120, 255)
LIGHT = (250, 250, 245, 255)
YELLOW = (250, 200, 40, 255)
ORANGE = (230, 130, 20, 255)
PAPER = (252, 252, 248, 255)
SHADE = (0, 0, 0, 70)

H = 32  # banner pictures are drawn 32 pixels high


def label_icon(s, fill, ink, edge):
    """A rounded tag holding a short word."""
    cell = 3.0
    w = int(math.ceil(text_width(s, cell) + 8))
    ty = (H - 7 * cell) / 2
    shapes = [(rounded(0.5, 2.5, w - 0.5, H - 2.5, 5), edge),
              (rounded(2, 4, w - 2, H - 4, 4), fill)]
    shapes += text(s, 4, ty, cell, ink)
    return w, H, shapes


def dot(colour, dark):
    shapes = [(circle(16, 17, 12), SHADE), (circle(16, 16, 12), dark),
              (circle(16, 16, 10), colour),
              (circle(12.5, 12, 4), (255, 255, 255, 110))]
    return 32, H, shapes


def lines_icon(wrap):
    """Text lines; with wrap a return arrow folds the long line, without it the line runs out."""
    shapes = [(rect(2, 4, 30, 28), PAPER), (rect(2, 4, 3, 28), GREY)]
    shapes.append((rect(5, 8, 22, 11), INK))
    shapes.append((rect(5, 20, 16, 23), INK))
    if wrap:
        shapes += [(rect(5, 14, 24, 17), INK),
                   (arc(24, 20.5, 5, 3, 270, 90), BLUE),
                   (segment(24, 25.5, 16, 25.5, 3), BLUE),
                   (polygon([(13, 25.5), (18, 21.5), (18, 29.5)]), BLUE)]
        w = 32
    else:
        shapes += [(rect(5, 14, 40, 17), INK),
                   (polygon([(40, 10.5), (46, 15.5), (40, 20.5)]), RED),
                   (rect(30, 4, 31, 28), GREY)]
        w = 46
    return w, H, shapes


def page():
    return [(polygon([(6, 2), (21, 2), (27, 8), (27, 30), (6, 30)]), GREY),
            (polygon([(7.5, 3.5), (20.5, 3.5), (25.5, 8.5), (25.5, 28.5), (7.5, 28.5)]), PAPER),
            (polygon([(20, 3), (20, 9), (26, 9)]), GREY),
            (rect(10, 13, 23, 14.5), INK), (rect(10, 17, 23, 18.5), INK),
            (rect(10, 21, 19, 22.5), INK)]


def padlock(x0):
    return [(arc(x0 + 10, 13, 6, 3, 180, 360), GREY),
            (rect(x0 + 2.5, 12.5, x0 + 4.5, 16), GREY),
            (rect(x0 + 15.5, 12.5, x0 + 17.5, 16), GREY),
            (rounded(x0 + 1, 15, x0 + 19, 30, 2.5), ORANGE),
            (rounded(x0 + 2.5, 16.5, x0 + 17.5, 28.5, 1.5), YELLOW),
            (circle(x0 + 10, 21, 2.2), INK), (rect(x0 + 9, 21, x0 + 11, 26), INK)]


def squeeze(x0):
    """Two arrows pressing towards each other: compressed."""
    return [(rounded(x0, 2, x0 + 20, 30, 3), (225, 235, 250, 255)),
            (polygon([(x0 + 4, 4), (x0 + 16, 4), (x0 + 10, 13)]), BLUE),
            (polygon([(x0 + 4, 28), (x0 + 16, 28), (x0 + 10, 19)]), BLUE),
            (rect(x0 + 3, 15, x0 + 17, 17), DARK_BLUE)]


def banner_icon(name):
    if name == "nsp":
        w, h, s = label_icon("ABC", LIGHT, GREY, GREY)
        return w, h, s + [(segment(4, H - 6, w - 4, 6, 3), RED)]
    if name == "pt_rouge":
        return dot(RED, DARK_RED)
    if name == "pt_vert":
        return dot(GREEN, DARK_GREEN)
    if name == "pt_bleu":
        return dot(BLUE, DARK_BLUE)
    if name == "ascii":
        return label_icon("ASC", LIGHT, INK, GREY)
    if name == "iso1":
        return label_icon("ISO", LIGHT, DARK_BLUE, GREY)
    if name == "utf8":
        return label_icon("UTF8", (230, 245, 230, 255), DARK_GREEN, GREY)
    if name == "dos":
        return label_icon("CRLF", (250, 235, 220, 255), DARK_RED, GREY)
    if name == "unx":
        return label_icon("LF", LIGHT, INK, GREY)
    if name == "awm":
        return lines_icon(True)
    if name == "llm":
        return lines_icon(False)
    if name == "ins":
        return label_icon("INS", LIGHT, INK, GREY)
    if name == "repl":
        return label_icon("OVR", (255, 230, 200, 255), DARK_RED, ORANGE)
    if name == "zip":
        return 22, H, squeeze(1)
    if name == "crypt":
        return 22, H, padlock(1)
    if name == "zipcrypt":
        return 44, H, squeeze(1) + padlock(23)
    if name == "std":
        return 32, H, page()
    if name == "ml":
        return 32, H, [(circle(16, 16, 13), DARK_RED), (circle(16, 16, 11), RED)] + \
            text("M", 16 - text_width("M", 2.4) / 2, 16 - 3.5 * 2.4, 2.4, WHITE)
    raise KeyError(name)


# ---------------------------------------------------------------- flags

FW, FH = 36, 24


def flag(name):
    frame = []
    if name == "frflag":
        body = [(rect(0, 0, 12, FH), (0, 35, 149, 255)), (rect(12, 0, 24, FH), WHITE),
                (rect(24, 0, FW, FH), (237, 41, 57, 255))]
    elif name == "itflag":
        body = [(rect(0, 0, 12, FH), (0, 146, 70, 255)), (rect(12, 0, 24, FH), WHITE),
                (rect(24, 0, FW, FH), (206, 43, 55, 255))]
    elif name == "geflag":
        body = [(rect(0, 0, FW, 8), (0, 0, 0, 255)), (rect(0, 8, FW, 16), (221, 0, 0, 255)),
                (rect(0, 16, FW, FH), (255, 206, 0, 255))]
    elif name == "spflag":
        body = [(rect(0, 0, FW, 6), (170, 21, 27, 255)), (rect(0, 6, FW, 18), (241, 191, 0, 255)),
                (rect(0, 18, FW, FH), (170, 21, 27, 255))]
    elif name == "ptflag":
        body = [(rect(0, 0, 14, FH), (0, 102, 0, 255)), (rect(14, 0, FW, FH), (255, 0, 0, 255)),
                (circle(14, 12, 5.5), (255, 204, 0, 255)), (circle(14, 12, 3.5), (255, 0, 0, 255)),
                (circle(14, 12, 2.2), WHITE)]
    elif name == "ukflag":
        navy, red = (1, 33, 105, 255), (200, 16, 46, 255)
        body = [(rect(0, 0, FW, FH), navy),
                (segment(0, 0, FW, FH, 5), WHITE), (segment(0, FH, FW, 0, 5), WHITE),
                (segment(0, 0, FW, FH, 2), red), (segment(0, FH, FW, 0, 2), red),
                (rect(0, 8.5, FW, 15.5), WHITE), (rect(14.5, 0, 21.5, FH), WHITE),
                (rect(0, 10, FW, 14), red), (rect(16, 0, 20, FH), red)]
    else:
        raise KeyError(name)
    frame = [(rect(0, FH - 1, FW, FH), (0, 0, 0, 60))]
    return FW, FH, body + frame


# ---------------------------------------------------------------- buttons


def croix():
    return 16, 16, [(circle(8, 8, 6.5), (150, 150, 150, 90)),
                    (segment(5, 5, 11, 11, 2.2), (90, 30, 30, 255)),
                    (segment(11, 5, 5, 11, 2.2), (90, 30, 30, 255))]


def plus():
    return 16, 16, [(circle(8, 8, 7), (150, 150, 150, 90)),
                    (segment(8, 3.5, 8, 12.5, 2.4), (30, 70, 30, 255)),
                    (segment(3.5, 8, 12.5, 8, 2.4), (30, 70, 30, 255))]


# ---------------------------------------------------------------- rendering


def render(w, h, shapes):
    rows = []
    n = SUPER * SUPER
    for py in range(h):
        row = bytearray()
        for px in range(w):
            r = g = b = a = 0.0
            for sy in range(SUPER):
                y = py + (sy + 0.5) / SUPER
                for sx in range(SUPER):
                    x = px + (sx + 0.5) / SUPER
                    cr = cg = cb = ca = 0.0
                    for (bbox, test), col in shapes:
                        x0, y0, x1, y1 = bbox
                        if x0 <= x <= x1 and y0 <= y <= y1 and test(x, y):
                            al = col[3] / 255.0
                            cr = col[0] * al + cr * (1 - al)
                            cg = col[1] * al + cg * (1 - al)
                            cb = col[2] * al + cb * (1 - al)
                            ca = al + ca * (1 - al)
                    r += cr
                    g += cg
                    b += cb
                    a += ca
            if a > 0:
                row += bytes((int(r / a + 0.5), int(g / a + 0.5), int(b / a + 0.5),
                              int(a / n * 255 + 0.5)))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return rows


def png(w, h, rows):
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + r for r in rows)
    head = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


BANNER = ["nsp", "pt_rouge", "pt_vert", "pt_bleu", "ascii", "iso1", "utf8", "dos", "unx",
          "awm", "llm", "ins", "repl", "zip", "crypt", "zipcrypt", "std", "ml"]
FLAGS = ["frflag", "ukflag", "geflag", "spflag", "ptflag", "itflag"]


def main():
    out_dir = os.path.dirname(os.path.abspath(__file__))
    pictures = [(n, banner_icon(n)) for n in BANNER] + [(n, flag(n)) for n in FLAGS]
    pictures += [("croix", croix()), ("plus", plus())]
    for name, (w, h, shapes) in pictures:
        path = os.path.join(out_dir, name + ".png")
        with open(path, "wb") as f:
            f.write(png(w, h, render(w, h, shapes)))
        print(path)


if __name__ == "__main__":
    main()
