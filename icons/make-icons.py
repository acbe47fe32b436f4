#!/usr/bin/env python3
"""Draws the Wrenlow product mark and the maker's brand images.

Writes the packaging icons into icons/ and the page's brand images into web/public/brand/.
Only the standard library is used: shapes are drawn as signed distance fields with one pixel
of anti-aliasing, PNGs are written with zlib, and the .ico holds PNG images.

Run from anywhere:  python3 icons/make-icons.py
"""

import math
import struct
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
ICONS = ROOT / "icons"
BRAND = ROOT / "web" / "public" / "brand"

# Product mark geometry in a unit square (y downwards).
MARK_CORNER = 0.22
MARK_W = [(0.20, 0.30), (0.35, 0.74), (0.50, 0.42), (0.65, 0.74), (0.80, 0.30)]
MARK_STROKE = 0.115
MARK_DOT = (0.80, 0.30, 0.085)  # the tracked point: centre x, centre y, radius
BLUE_TOP = (59, 130, 246)
BLUE_BOTTOM = (29, 78, 216)
DOT_COLOUR = (253, 224, 71)

INK = (17, 24, 39)
TEAL = (13, 148, 136)


# ---- geometry ---------------------------------------------------------------------------------

def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def polyline_distance(px, py, points):
    return min(segment_distance(px, py, *points[i], *points[i + 1]) for i in range(len(points) - 1))


def rounded_square_distance(px, py, corner):
    # Signed distance to the square [0,1]² with rounded corners of radius `corner`.
    qx = abs(px - 0.5) - (0.5 - corner)
    qy = abs(py - 0.5) - (0.5 - corner)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - corner


def coverage(distance, pixel):
    """Fraction of a pixel covered by the inside (distance < 0) of a shape."""
    return max(0.0, min(1.0, 0.5 - distance / pixel))


def over(dst, colour, alpha):
    """Composites a straight-alpha colour over a straight-alpha pixel."""
    r, g, b, a = dst
    out_a = alpha + a * (1 - alpha)
    if out_a == 0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = lambda c, d: (c * alpha + d * a * (1 - alpha)) / out_a
    return (mix(colour[0], r), mix(colour[1], g), mix(colour[2], b), out_a)


# ---- images -----------------------------------------------------------------------------------

def render(width, height, shade):
    """shade(x, y, pixel) -> (r, g, b, a) with x, y the pixel centre in image units of the height."""
    rows = []
    pixel = 1.0 / height
    for j in range(height):
        row = bytearray()
        for i in range(width):
            r, g, b, a = shade((i + 0.5) * pixel, (j + 0.5) * pixel, pixel)
            row += bytes((round(r), round(g), round(b), round(a * 255)))
        rows.append(bytes(row))
    return width, height, rows


def mark_shade(x, y, pixel):
    px = (0.0, 0.0, 0.0, 0.0)
    t = max(0.0, min(1.0, y))
    blue = tuple(top + (bottom - top) * t for top, bottom in zip(BLUE_TOP, BLUE_BOTTOM))
    px = over(px, blue, coverage(rounded_square_distance(x, y, MARK_CORNER), pixel))
    px = over(px, (255, 255, 255), coverage(polyline_distance(x, y, MARK_W) - MARK_STROKE / 2, pixel))
    cx, cy, radius = MARK_DOT
    px = over(px, BLUE_BOTTOM, coverage(math.hypot(x - cx, y - cy) - radius - 0.03, pixel))
    px = over(px, DOT_COLOUR, coverage(math.hypot(x - cx, y - cy) - radius, pixel))
    return px


def maker_icon_shade(x, y, pixel):
    px = (0.0, 0.0, 0.0, 0.0)
    px = over(px, TEAL, coverage(math.hypot(x - 0.5, y - 0.5) - 0.48, pixel))
    letter = min(segment_distance(x, y, 0.28, 0.30, 0.72, 0.30), segment_distance(x, y, 0.50, 0.30, 0.50, 0.74))
    return over(px, (255, 255, 255), coverage(letter - 0.06, pixel))


def arc(cx, cy, rx, ry, start_deg, end_deg, steps=14):
    return [(cx + rx * math.cos(math.radians(a)), cy + ry * math.sin(math.radians(a)))
            for a in (start_deg + (end_deg - start_deg) * k / steps for k in range(steps + 1))]


# Stroke letters in a box of height 1 (y downwards); each is (advance, [polyline, ...]).
LETTERS = {
    "T": (0.62, [[(0.0, 0.0), (0.62, 0.0)], [(0.31, 0.0), (0.31, 1.0)]]),
    "E": (0.52, [[(0.52, 0.0), (0.0, 0.0), (0.0, 1.0), (0.52, 1.0)], [(0.0, 0.5), (0.42, 0.5)]]),
    "S": (0.56, [arc(0.28, 0.25, 0.26, 0.25, -10, -270) + arc(0.28, 0.75, 0.26, 0.25, -90, 170)]),
    "A": (0.64, [[(0.0, 1.0), (0.32, 0.0), (0.64, 1.0)], [(0.12, 0.64), (0.52, 0.64)]]),
    "R": (0.56, [[(0.0, 1.0), (0.0, 0.0), (0.30, 0.0)] + arc(0.30, 0.26, 0.26, 0.26, -90, 90)
                 + [(0.0, 0.52)], [(0.26, 0.52), (0.56, 1.0)]]),
    "I": (0.0, [[(0.0, 0.0), (0.0, 1.0)]]),
    "N": (0.58, [[(0.0, 1.0), (0.0, 0.0), (0.58, 1.0), (0.58, 0.0)]]),
}


def word_strokes(word, x0, y0, size, gap):
    strokes, x = [], x0
    for ch in word:
        advance, lines = LETTERS[ch]
        strokes += [[(x + px * size, y0 + py * size) for px, py in line] for line in lines]
        x += advance * size + gap
    return strokes, x - gap


def wordmark_shade_factory(aspect):
    letter_size, stroke = 0.29, 0.055
    strokes, end = word_strokes("TESSARINE", 0.0, 0.0, letter_size, 0.075)
    icon_width = 0.72
    offset_x = icon_width + 0.22
    offset_y = 0.5 - letter_size / 2
    strokes = [[(x + offset_x, y + offset_y) for x, y in line] for line in strokes]
    assert offset_x + end + stroke < aspect, "wordmark text does not fit"

    def shade(x, y, pixel):
        px = (0.0, 0.0, 0.0, 0.0)
        if x < icon_width + 0.2:  # the maker's round icon, scaled into the left square
            scale = icon_width
            sx, sy = (x - 0.14) / scale, (y - (1 - scale) / 2) / scale
            icon = maker_icon_shade(sx, sy, pixel / scale)
            return over(px, icon[:3], icon[3])
        distance = min(polyline_distance(x, y, line) for line in strokes) - stroke / 2
        return over(px, INK, coverage(distance, pixel))

    return shade


# ---- files ------------------------------------------------------------------------------------

def png_bytes(image):
    width, height, rows = image
    raw = bytearray()
    previous = bytes(width * 4)
    for row in rows:
        # Up filtering keeps the flat areas of these drawings small.
        raw.append(2)
        raw += bytes((row[i] - previous[i]) & 0xFF for i in range(len(row)))
        previous = row

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def ico_bytes(pngs):
    """An .ico whose images are PNGs; `pngs` is a list of (size, png bytes), smallest first."""
    header = struct.pack("<HHH", 0, 1, len(pngs))
    offset = len(header) + 16 * len(pngs)
    entries, data = b"", b""
    for size, png in pngs:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    return header + entries + data


def mark_svg():
    points = " ".join(f"{x * 128:g},{y * 128:g}" for x, y in MARK_W)
    cx, cy, radius = MARK_DOT
    top = "#%02x%02x%02x" % BLUE_TOP
    bottom = "#%02x%02x%02x" % BLUE_BOTTOM
    dot = "#%02x%02x%02x" % DOT_COLOUR
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">\n'
        '  <defs>\n'
        f'    <linearGradient id="bg" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{top}"/>'
        f'<stop offset="1" stop-color="{bottom}"/></linearGradient>\n'
        '  </defs>\n'
        f'  <rect width="128" height="128" rx="{MARK_CORNER * 128:g}" fill="url(#bg)"/>\n'
        f'  <polyline points="{points}" fill="none" stroke="#ffffff" stroke-width="{MARK_STROKE * 128:g}" '
        'stroke-linecap="round" stroke-linejoin="round"/>\n'
        f'  <circle cx="{cx * 128:g}" cy="{cy * 128:g}" r="{(radius + 0.03) * 128:g}" fill="{bottom}"/>\n'
        f'  <circle cx="{cx * 128:g}" cy="{cy * 128:g}" r="{radius * 128:g}" fill="{dot}"/>\n'
        '</svg>\n'
    )


def write(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    print(f"{path.relative_to(ROOT)}: {len(data)} bytes")


def main():
    mark = {size: png_bytes(render(size, size, mark_shade)) for size in (16, 24, 32, 48, 64, 128, 256, 512)}
    write(ICONS / "32x32.png", mark[32])
    write(ICONS / "128x128.png", mark[128])
    write(ICONS / "128x128@2x.png", mark[256])
    write(ICONS / "icon.png", mark[512])
    write(ICONS / "icon.ico", ico_bytes([(s, mark[s]) for s in (16, 24, 32, 48, 64, 128, 256)]))

    write(BRAND / "wrenlows-icon.png", mark[256])
    write(BRAND / "tessarine-icon.png", png_bytes(render(256, 256, maker_icon_shade)))
    aspect = 3.0
    write(BRAND / "tessarine-wordmark.png", png_bytes(render(int(120 * aspect), 120, wordmark_shade_factory(aspect))))
    write(BRAND / "wrenlow-mark.svg", mark_svg().encode())


if __name__ == "__main__":
    main()
