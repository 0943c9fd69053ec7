#!/usr/bin/env python3
"""Draws Quarnel's own artwork: the two toolbar glyphs, the splash picture and the icon at every size.

Run from this folder; it rewrites the PNG files beside it. Standard library only.
"""
import struct
import zlib


def write_png(path, width, height, pixel, alpha=False):
    """pixel(x, y) -> (r, g, b) or (r, g, b, a)."""
    channels = 4 if alpha else 3
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y)[:channels])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


# 5 x 7 letters for the title, one string a row.
LETTERS = {
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
}


def title_mask(word, scale, left, top):
    cells = set()
    for i, letter in enumerate(word):
        for row, bits in enumerate(LETTERS[letter]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    cells.add((left + (i * 6 + col) * scale, top + row * scale))
    return lambda x, y: (x - (x - left) % scale, y - (y - top) % scale) in cells


def glyph(arrow_down, colour):
    """A crate with an arrow going into it (pack) or out of it (unpack)."""
    def pixel(x, y):
        crate = 3 <= x <= 12 and 8 <= y <= 14
        if crate and (x in (3, 12) or y in (8, 14)):
            return (92, 60, 28, 255)
        shaft = 7 <= x <= 8 and 1 <= y <= 9
        tip_y = 9 - abs(x - 7.5) if arrow_down else 1 + abs(x - 7.5)
        head = (arrow_down and 5 <= y <= 9 and y <= tip_y and abs(x - 7.5) <= 4) or \
               (not arrow_down and 1 <= y <= 5 and y >= tip_y and abs(x - 7.5) <= 4)
        if shaft or head:
            return colour + (255,)
        if crate:
            return (196, 150, 90, 255)
        return (0, 0, 0, 0)
    return pixel


def splash(x, y):
    sky = mix((12, 24, 70), (120, 40, 110), y / 150) if y < 150 else None
    if sky is not None:
        if title((x, y)):
            return (250, 210, 60)
        if x > 300 and y < 48 and ((x // 16) + (y // 16)) % 2 == 0:
            return (235, 235, 235)
        return sky
    # A billboard for the labels, so their text reads on any background.
    if 8 <= x <= 452 and 154 <= y <= 228:
        edge = x in (8, 452) or y in (154, 228)
        return (150, 30, 40) if edge else (236, 232, 220)
    # Below the horizon: a road narrowing to the middle, grass either side.
    depth = (y - 150) / 161
    half = 20 + depth * 240
    centre = 300
    if abs(x - centre) <= half:
        if abs(x - centre) <= 1 + depth * 4 and int((y - 150) ** 0.8) % 12 < 6:
            return (240, 240, 240)
        return mix((70, 70, 78), (40, 40, 46), depth)
    return mix((30, 90, 40), (16, 60, 24), depth)


title_cells = title_mask("QUARNEL", 7, 16, 60)
title = lambda p: title_cells(*p)

write_png("pack.png", 16, 16, glyph(True, (30, 140, 40)), alpha=True)
write_png("unpack.png", 16, 16, glyph(False, (30, 80, 200)), alpha=True)
write_png("splash.png", 461, 311, splash)


# The icon: a bold yellow "Q" on a night-blue tile, drawn from shapes at each size (sampled
# four by four a pixel), so it reads at 16 px and stays crisp at 256; the same shapes make the
# scalable icon.
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
TILE = (12, 24, 70)
TILE_EDGE = (120, 40, 110)
LETTER = (250, 210, 60)


def icon_shape(u, v):
    """What lies at (u, v) in the unit square: 0 nothing, 1 the tile, 2 the letter."""
    corner = 0.18
    cu = min(max(u, corner), 1 - corner)
    cv = min(max(v, corner), 1 - corner)
    if (u - cu) ** 2 + (v - cv) ** 2 > corner ** 2:
        return 0
    r = ((u - 0.45) ** 2 + (v - 0.45) ** 2) ** 0.5
    ring = 0.17 <= r <= 0.33
    # The tail: a thick stroke across the ring's lower right, out towards the corner.
    along = (u + v - 1.26) / 2 ** 0.5
    across = abs(u - v) / 2 ** 0.5
    tail = -0.1 <= along <= 0.24 and across <= 0.085
    return 2 if ring or tail else 1


def icon_pixel(size):
    def pixel(x, y):
        counts = [0, 0, 0]
        for i in range(4):
            for j in range(4):
                counts[icon_shape((x + (i + 0.5) / 4) / size, (y + (j + 0.5) / 4) / size)] += 1
        covered = counts[1] + counts[2]
        if covered == 0:
            return (0, 0, 0, 0)
        tile = mix(TILE, TILE_EDGE, y / size)
        colour = mix(tile, LETTER, counts[2] / covered)
        return tuple(int(c) for c in colour) + (round(255 * covered / 16),)
    return pixel


for icon_size in ICON_SIZES:
    write_png("quarnel-%d.png" % icon_size, icon_size, icon_size, icon_pixel(icon_size), alpha=True)


def write_ico(path, sizes):
    """A Windows icon holding a PNG for each size (Windows Vista on reads PNG icons)."""
    images = []
    for size in sizes:
        with open("quarnel-%d.png" % size, "rb") as source:
            images.append((size, source.read()))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, png in images:
        byte = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", byte, byte, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
    with open(path, "wb") as out:
        out.write(struct.pack("<HHH", 0, 1, len(images)) + entries + b"".join(png for _, png in images))


write_ico("quarnel.ico", (16, 24, 32, 48, 256))

with open("quarnel.svg", "w") as svg:
    svg.write("""<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256" width="256" height="256">
  <defs>
    <linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#0c1846"/>
      <stop offset="1" stop-color="#78286e"/>
    </linearGradient>
  </defs>
  <rect x="0" y="0" width="256" height="256" rx="46" ry="46" fill="url(#tile)"/>
  <circle cx="115.2" cy="115.2" r="64" fill="none" stroke="#fad23c" stroke-width="41"/>
  <line x1="143.8" y1="143.8" x2="204.2" y2="204.2" stroke="#fad23c" stroke-width="43.5"/>
</svg>
""")


def write_bmp(path, width, height, pixel):
    """A 24-bit Windows bitmap, bottom row first, rows padded to four bytes."""
    stride = (width * 3 + 3) & ~3
    rows = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)[:3]
            row += bytes((b, g, r))
        rows += row + b"\0" * (stride - len(row))
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(rows), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open(path, "wb") as out:
        out.write(header + info + bytes(rows))


def on_magenta(pixel):
    """Transparent pixels as the mask colour the Win32 image list takes out."""
    def opaque(x, y):
        r, g, b, a = pixel(x, y)
        return (r, g, b) if a else (255, 0, 255)
    return opaque


# The Win32 window's artwork: the two glyphs as one strip (0 pack, 1 unpack) and the splash.
pack_glyph = on_magenta(glyph(True, (30, 140, 40)))
unpack_glyph = on_magenta(glyph(False, (30, 80, 200)))
write_bmp("glyphs.bmp", 32, 16, lambda x, y: pack_glyph(x, y) if x < 16 else unpack_glyph(x - 16, y))
# The same at twice the size, each pixel doubled, for high DPI: crisp where a stretch would blur.
write_bmp("glyphs32.bmp", 64, 32,
          lambda x, y: pack_glyph(x // 2, y // 2) if x < 32 else unpack_glyph((x - 32) // 2, y // 2))
write_bmp("splash.bmp", 461, 311, splash)
