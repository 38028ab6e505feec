#!/usr/bin/env python3
"""Draws the 32 emoji pictures of the internal character code (0x80 to 0x9F).

Writes resources/emoji/80.png ... 9f.png beside this script: 64x64 RGBA
pictures, anti-aliased by 4x4 supersampling. Uses only the Python standard
library (the PNG encoder is below), so the pictures can be remade anywhere:

    python3 resources/emoji/make_emoji.py

Each picture is a list of shapes in unit coordinates (0..1, y downwards);
a later shape covers an earlier one.
"""

import math
import os
import struct
import sys
import zlib

SIZE = 64
SUPER = 4

# ---------------------------------------------------------------- shapes


class Shape:
    def __init__(self, bbox, test):
        self.bbox = bbox  # (x0, y0, x1, y1)
        self.test = test

    def contains(self, x, y):
        x0, y0, x1, y1 = self.bbox
        return x0 <= x <= x1 and y0 <= y <= y1 and self.test(x, y)


def circle(cx, cy, r):
    return Shape((cx - r, cy - r, cx + r, cy + r),
                 lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r)


def ellipse(cx, cy, rx, ry, angle=0.0):
    ca, sa = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    m = max(rx, ry)

    def t(x, y):
        dx, dy = x - cx, y - cy
        u = dx * ca + dy * sa
        v = -dx * sa + dy * ca
        return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0
    return Shape((cx - m, cy - m, cx + m, cy + m), t)


def rect(x0, y0, x1, y1):
    return Shape((x0, y0, x1, y1), lambda x, y: True)


def polygon(pts):
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]

    def t(x, y):
        inside = False
        n = len(pts)
        j = n - 1
        for i in range(n):
            xi, yi = pts[i]
            xj, yj = pts[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                inside = not inside
            j = i
        return inside
    return Shape((min(xs), min(ys), max(xs), max(ys)), t)


def segment(x0, y0, x1, y1, width):
    """A thick line with round ends."""
    r = width / 2.0
    dx, dy = x1 - x0, y1 - y0
    ll = dx * dx + dy * dy or 1e-9

    def t(x, y):
        k = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / ll))
        px, py = x0 + k * dx - x, y0 + k * dy - y
        return px * px + py * py <= r * r
    return Shape((min(x0, x1) - r, min(y0, y1) - r, max(x0, x1) + r, max(y0, y1) + r), t)


def arc(cx, cy, r, width, a0, a1):
    """A band along a circle from angle a0 to a1 (degrees, 0 right, 90 down), round ends."""
    h = width / 2.0
    e0 = (cx + r * math.cos(math.radians(a0)), cy + r * math.sin(math.radians(a0)))
    e1 = (cx + r * math.cos(math.radians(a1)), cy + r * math.sin(math.radians(a1)))

    def t(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) <= h:
            a = math.degrees(math.atan2(y - cy, x - cx)) % 360.0
            lo, hi = a0 % 360.0, a1 % 360.0
            if (lo <= a <= hi) if lo <= hi else (a >= lo or a <= hi):
                return True
        for ex, ey in (e0, e1):
            if (x - ex) ** 2 + (y - ey) ** 2 <= h * h:
                return True
        return False
    m = r + h
    return Shape((cx - m, cy - m, cx + m, cy + m), t)


def heart(cx, cy, s, angle=0.0):
    """A heart of half-width about s centred on (cx, cy)."""
    ca, sa = math.cos(math.radians(angle)), math.sin(math.radians(angle))

    def t(x, y):
        dx, dy = (x - cx) / s, (y - cy) / s
        u = dx * ca + dy * sa
        v = -dx * sa + dy * ca
        u *= 0.9
        v = -v * 0.95 + 0.1
        q = u * u + v * v - 1.0
        return q * q * q - u * u * v * v * v <= 0.0
    m = s * 1.5
    return Shape((cx - m, cy - m, cx + m, cy + m), t)


def both(a, b):
    x0 = max(a.bbox[0], b.bbox[0])
    y0 = max(a.bbox[1], b.bbox[1])
    x1 = min(a.bbox[2], b.bbox[2])
    y1 = min(a.bbox[3], b.bbox[3])
    return Shape((x0, y0, x1, y1), lambda x, y: a.test(x, y) and b.test(x, y))


def minus(a, b):
    return Shape(a.bbox, lambda x, y: a.test(x, y) and not b.contains(x, y))


def star(cx, cy, r):
    pts = []
    for i in range(8):
        rr = r if i % 2 == 0 else r * 0.3
        a = math.radians(i * 45 - 90)
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return polygon(pts)


# ---------------------------------------------------------------- colours

YELLOW = (255, 204, 51, 255)
EDGE = (214, 140, 20, 255)
DARK = (102, 51, 17, 255)
WHITE = (255, 255, 255, 255)
RED = (230, 40, 60, 255)
PINK = (255, 110, 160, 255)
BLUSH = (255, 120, 120, 170)
TONGUE = (235, 80, 100, 255)
BLUE = (80, 170, 255, 255)
BLACK = (30, 30, 30, 255)
GOLD = (255, 215, 0, 255)
ORANGE = (255, 140, 0, 255)
GREEN = (60, 180, 75, 255)
BROWN = (140, 80, 40, 255)
CREAM = (255, 240, 210, 255)
GLASS = (200, 235, 255, 200)


# ---------------------------------------------------------------- faces

def face():
    return [(circle(0.5, 0.5, 0.47), EDGE), (circle(0.5, 0.5, 0.43), YELLOW)]


def dot_eyes(y=0.38, rx=0.05, ry=0.08):
    return [(ellipse(0.34, y, rx, ry), DARK), (ellipse(0.66, y, rx, ry), DARK)]


def happy_eyes(y=0.42):
    return [(arc(0.34, y, 0.08, 0.05, 200, 340), DARK),
            (arc(0.66, y, 0.08, 0.05, 200, 340), DARK)]


def closed_eyes(y=0.36):
    return [(arc(0.34, y, 0.08, 0.05, 20, 160), DARK),
            (arc(0.66, y, 0.08, 0.05, 20, 160), DARK)]


def wink_eyes():
    return [(ellipse(0.34, 0.38, 0.05, 0.08), DARK),
            (arc(0.66, 0.42, 0.08, 0.05, 200, 340), DARK)]


def smile(y=0.5, r=0.24, w=0.05):
    return [(arc(0.5, y, r, w, 25, 155), DARK)]


def grin(teeth=True, tongue=False, cy=0.58, rx=0.27, ry=0.24):
    mouth = both(ellipse(0.5, cy, rx, ry), rect(0, cy, 1, 1))
    out = [(mouth, DARK)]
    if teeth:
        out.append((both(ellipse(0.5, cy, rx - 0.03, ry - 0.03), rect(0, cy + 0.01, 1, cy + 0.08)),
                    WHITE))
    if tongue:
        out.append((both(ellipse(0.5, cy + ry * 0.85, rx * 0.55, ry * 0.45),
                         ellipse(0.5, cy, rx - 0.03, ry - 0.03)), TONGUE))
    return out


def cheeks():
    return [(ellipse(0.22, 0.6, 0.08, 0.05), BLUSH), (ellipse(0.78, 0.6, 0.08, 0.05), BLUSH)]


def pucker(cx=0.55, cy=0.68):
    return [(arc(cx - 0.02, cy - 0.04, 0.045, 0.04, 270, 90), DARK),
            (arc(cx - 0.02, cy + 0.045, 0.045, 0.04, 270, 90), DARK)]


def tongue_out(cx=0.5):
    return [(segment(0.3, 0.62, 0.7, 0.62, 0.05), DARK),
            (both(ellipse(cx, 0.72, 0.11, 0.13), rect(0, 0.64, 1, 1)), TONGUE),
            (segment(cx, 0.65, cx, 0.76, 0.02), (200, 50, 70, 255))]


def hearts_about():
    return [(heart(0.13, 0.2, 0.08, -20), RED), (heart(0.88, 0.3, 0.07, 20), RED),
            (heart(0.85, 0.82, 0.06, 30), RED)]


def cake():
    return [(rect(0.14, 0.52, 0.86, 0.9), CREAM),
            (rect(0.14, 0.62, 0.86, 0.68), PINK),
            (rect(0.14, 0.78, 0.86, 0.84), PINK),
            (ellipse(0.5, 0.52, 0.36, 0.07), (255, 250, 240, 255)),
            (rect(0.08, 0.88, 0.92, 0.94), (180, 180, 200, 255)),
            (rect(0.28, 0.26, 0.34, 0.5), BLUE), (rect(0.47, 0.22, 0.53, 0.48), PINK),
            (rect(0.66, 0.26, 0.72, 0.5), GREEN),
            (ellipse(0.31, 0.2, 0.035, 0.06), ORANGE), (ellipse(0.5, 0.16, 0.035, 0.06), ORANGE),
            (ellipse(0.69, 0.2, 0.035, 0.06), ORANGE)]


def drink():
    glass = polygon([(0.12, 0.2), (0.88, 0.2), (0.5, 0.6)])
    return [(segment(0.5, 0.6, 0.5, 0.86, 0.06), GLASS), (ellipse(0.5, 0.88, 0.2, 0.05), GLASS),
            (glass, GLASS), (polygon([(0.2, 0.28), (0.8, 0.28), (0.5, 0.56)]), ORANGE),
            (segment(0.58, 0.4, 0.78, 0.05, 0.04), RED),
            (both(circle(0.3, 0.26, 0.2), rect(0, 0, 1, 0.24)), PINK),
            (segment(0.3, 0.24, 0.36, 0.42, 0.025), BROWN),
            (circle(0.72, 0.26, 0.07), GREEN)]


def parrot():
    return [(ellipse(0.5, 0.58, 0.22, 0.3, 15), RED),
            (circle(0.52, 0.28, 0.17), RED),
            (ellipse(0.44, 0.62, 0.12, 0.24, 25), GOLD),
            (ellipse(0.4, 0.7, 0.09, 0.2, 25), BLUE),
            (polygon([(0.46, 0.82), (0.66, 0.82), (0.5, 0.99)]), BLUE),
            (polygon([(0.64, 0.22), (0.84, 0.3), (0.66, 0.4)]), (240, 230, 200, 255)),
            (polygon([(0.66, 0.31), (0.8, 0.32), (0.66, 0.4)]), BLACK),
            (circle(0.58, 0.25, 0.05), WHITE), (circle(0.59, 0.25, 0.025), BLACK)]


def lips():
    upper = polygon([(0.1, 0.5), (0.3, 0.32), (0.5, 0.42), (0.7, 0.32), (0.9, 0.5)])
    lower = both(ellipse(0.5, 0.5, 0.4, 0.24), rect(0, 0.5, 1, 1))
    return [(upper, RED), (lower, RED), (segment(0.14, 0.5, 0.86, 0.5, 0.03), (150, 10, 30, 255))]


def beating():
    return [(heart(0.5, 0.52, 0.28), RED),
            (arc(0.5, 0.52, 0.43, 0.04, 160, 200), RED), (arc(0.5, 0.52, 0.43, 0.04, 340, 20), RED)]


def two_hearts():
    return [(heart(0.64, 0.36, 0.22, 15), PINK), (heart(0.34, 0.66, 0.2, -15), PINK),
            (heart(0.34, 0.66, 0.12, -15), (255, 160, 200, 255))]


def sparkling():
    return [(heart(0.48, 0.56, 0.32), PINK), (star(0.84, 0.18, 0.13), GOLD),
            (star(0.14, 0.24, 0.09), GOLD), (star(0.86, 0.78, 0.08), GOLD)]


def growing():
    return [(heart(0.5, 0.5, 0.38), (255, 190, 215, 255)), (heart(0.5, 0.5, 0.28), PINK),
            (heart(0.5, 0.5, 0.17), RED)]


def yellow_heart():
    return [(heart(0.5, 0.52, 0.4), (240, 180, 0, 255)), (heart(0.5, 0.52, 0.36), GOLD)]


def ribbon_heart():
    return [(heart(0.5, 0.52, 0.38), PINK),
            (both(heart(0.5, 0.52, 0.38), rect(0.42, 0, 0.58, 1)), GOLD),
            (both(heart(0.5, 0.52, 0.38), rect(0, 0.4, 1, 0.52)), GOLD),
            (polygon([(0.5, 0.45), (0.3, 0.3), (0.3, 0.56)]), ORANGE),
            (polygon([(0.5, 0.45), (0.7, 0.3), (0.7, 0.56)]), ORANGE), (circle(0.5, 0.45, 0.06), ORANGE)]


def revolving():
    return [(arc(0.5, 0.5, 0.4, 0.03, 0, 359.9), (255, 150, 190, 255)),
            (heart(0.68, 0.34, 0.2, 20), PINK), (heart(0.3, 0.7, 0.14, -20), PINK)]


def crying():
    return (face() + closed_eyes(0.34) +
            [(segment(0.34, 0.42, 0.3, 0.95, 0.09), BLUE), (segment(0.66, 0.42, 0.7, 0.95, 0.09), BLUE),
             (ellipse(0.5, 0.7, 0.16, 0.12), DARK), (ellipse(0.5, 0.76, 0.1, 0.05), TONGUE)])


PICTURES = {
    0x80: lambda: face() + dot_eyes() + grin(),
    0x81: lambda: face() + happy_eyes(0.4) + grin(cy=0.56, rx=0.3, ry=0.26),
    0x82: lambda: face() + happy_eyes(0.4) + grin(teeth=True, tongue=True) +
    [(ellipse(0.16, 0.5, 0.07, 0.11, -30), BLUE), (ellipse(0.84, 0.5, 0.07, 0.11, 30), BLUE)],
    0x83: lambda: face() + dot_eyes(0.36, 0.055, 0.11) + grin(teeth=False, tongue=True),
    0x84: lambda: face() + happy_eyes(0.42) + grin(teeth=True, tongue=True),
    0x85: cake,
    0x86: lambda: face() + wink_eyes() + smile(),
    0x87: lambda: face() + happy_eyes(0.42) + cheeks() + smile(0.48, 0.22),
    0x88: lambda: face() + happy_eyes(0.42) + smile(0.46, 0.24) +
    [(both(ellipse(0.62, 0.72, 0.09, 0.1, -20), rect(0, 0.66, 1, 1)), TONGUE)],
    0x89: lambda: face() + closed_eyes(0.36) + smile(0.5, 0.18),
    0x8A: lambda: face() + grin(teeth=True) +
    [(heart(0.32, 0.36, 0.1), RED), (heart(0.68, 0.36, 0.1), RED)],
    0x8B: lambda: face() + smile(0.5, 0.22) +
    [(segment(0.12, 0.36, 0.88, 0.36, 0.05), BLACK),
     (both(ellipse(0.33, 0.38, 0.16, 0.12), rect(0, 0.34, 1, 1)), BLACK),
     (both(ellipse(0.67, 0.38, 0.16, 0.12), rect(0, 0.34, 1, 1)), BLACK),
     (segment(0.24, 0.4, 0.3, 0.4, 0.02), (120, 120, 120, 255))],
    0x8C: lambda: face() + [(segment(0.22, 0.4, 0.42, 0.4, 0.05), DARK),
                            (segment(0.58, 0.4, 0.78, 0.4, 0.05), DARK),
                            (ellipse(0.36, 0.43, 0.04, 0.03), DARK), (ellipse(0.72, 0.43, 0.04, 0.03), DARK),
                            (arc(0.56, 0.5, 0.2, 0.05, 30, 100), DARK)],
    0x8D: lambda: face() + happy_eyes(0.42) + cheeks() + smile(0.5, 0.2) + hearts_about(),
    0x8E: drink,
    0x8F: parrot,
    0x90: lambda: face() + wink_eyes() + pucker() + [(heart(0.8, 0.74, 0.1, 20), RED)],
    0x91: lambda: face() + happy_eyes(0.42) + pucker(0.52),
    0x92: lambda: face() + closed_eyes(0.38) + cheeks() + pucker(0.52),
    0x93: lambda: face() + dot_eyes() + tongue_out(),
    0x94: lambda: face() + wink_eyes() + tongue_out(0.56),
    0x95: lips,
    0x96: beating,
    0x97: two_hearts,
    0x98: sparkling,
    0x99: growing,
    0x9A: yellow_heart,
    0x9B: ribbon_heart,
    0x9C: revolving,
    0x9D: crying,
    0x9E: lambda: face() + dot_eyes() + [(ellipse(0.5, 0.68, 0.1, 0.13), DARK)],
    0x9F: lambda: face() + dot_eyes(0.4) + [(arc(0.34, 0.3, 0.12, 0.04, 220, 320), DARK),
                                             (arc(0.66, 0.3, 0.12, 0.04, 220, 320), DARK),
                                             (ellipse(0.5, 0.7, 0.07, 0.08), DARK)],
}


# ---------------------------------------------------------------- rendering

def render(shapes):
    rows = []
    n = SUPER * SUPER
    for py in range(SIZE):
        row = bytearray()
        for px in range(SIZE):
            r = g = b = a = 0.0
            for sy in range(SUPER):
                y = (py + (sy + 0.5) / SUPER) / SIZE
                for sx in range(SUPER):
                    x = (px + (sx + 0.5) / SUPER) / SIZE
                    # Composite the shapes that hold the sample, back to front.
                    cr = cg = cb = ca = 0.0
                    for shape, col in shapes:
                        if shape.contains(x, y):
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


def png(rows):
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + r for r in rows)
    head = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main():
    out_dir = os.path.dirname(os.path.abspath(__file__))
    codes = sorted(PICTURES) if len(sys.argv) < 2 else [int(a, 16) for a in sys.argv[1:]]
    for code in codes:
        path = os.path.join(out_dir, "%02x.png" % code)
        with open(path, "wb") as f:
            f.write(png(render(PICTURES[code]())))
        print(path)


if __name__ == "__main__":
    main()
