#!/usr/bin/env python3
# From the repository root: python3 resources/generate.py  (rewrites toolbar/, icons/ (with the desktop sizes in icons/hicolor/), splash/ and resources.qrc; the splash lettering needs ImageMagick and fonts-dejavu-core)
"""Draws the program's own pictures.

Every picture is drawn by the code below, so each run writes the same bytes;
the only outside help is ImageMagick, used as a text rasteriser for the
smooth lettering of the splash picture.  The BMP and PNG encoders live here
so that nothing beyond the Python standard library is needed.
"""

import os
import struct
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


# --------------------------------------------------------------------------
# Encoders

def write_bmp4(path, width, height, palette, pixels):
    """A 4-bit BITMAPINFOHEADER bitmap; pixels is a list of rows of palette indices."""
    assert len(palette) <= 16
    pal = list(palette) + [(0, 0, 0)] * (16 - len(palette))
    row_bytes = ((width * 4 + 31) // 32) * 4
    image = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray(row_bytes)
        for x, index in enumerate(pixels[y]):
            if x % 2 == 0:
                row[x // 2] |= index << 4
            else:
                row[x // 2] |= index
        image += row
    header_size = 14 + 40 + 16 * 4
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 4, 0, len(image),
                       3780, 3780, 16, 16)
    palette_bytes = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in pal)
    file_header = struct.pack('<2sIHHI', b'BM', header_size + len(image), 0, 0, header_size)
    _write(path, file_header + info + palette_bytes + bytes(image))


def _png_chunk(kind, data):
    return (struct.pack('>I', len(data)) + kind + data
            + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))


def _png(width, height, bit_depth, colour_type, raw_rows, extra_chunks=b''):
    raw = b''.join(b'\x00' + row for row in raw_rows)
    return (b'\x89PNG\r\n\x1a\n'
            + _png_chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, bit_depth,
                                              colour_type, 0, 0, 0))
            + extra_chunks
            + _png_chunk(b'IDAT', zlib.compress(raw, 9))
            + _png_chunk(b'IEND', b''))


def write_png_indexed(path, width, height, palette, alphas, pixels):
    """A 4-bit palette PNG; alphas gives the opacity of each palette entry."""
    rows = []
    for y in range(height):
        row = bytearray((width + 1) // 2)
        for x, index in enumerate(pixels[y]):
            row[x // 2] |= index << 4 if x % 2 == 0 else index
        rows.append(bytes(row))
    plte = b''.join(bytes(c) for c in palette)
    trns = bytes(alphas)
    while trns and trns[-1] == 255:
        trns = trns[:-1]
    chunks = _png_chunk(b'PLTE', plte) + (_png_chunk(b'tRNS', trns) if trns else b'')
    _write(path, _png(width, height, 4, 3, rows, chunks))


def write_png_rgb(path, width, height, pixels):
    rows = [b''.join(bytes(p) for p in pixels[y]) for y in range(height)]
    _write(path, _png(width, height, 8, 2, rows))


def _write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def hex_colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


# --------------------------------------------------------------------------
# Toolbar buttons

# One palette for all ten pictures, chosen for a light toolbar: a cool grey
# face with a white top-left edge and soft grey shadows, and a few saturated
# colours that keep the glyphs apart at a glance.
TOOLBAR_PALETTE = [hex_colour(c) for c in (
    '#262b33',  # 0 o  ink outline
    '#ffffff',  # 1 w  white: paper, top-left highlight
    '#e4e7eb',  # 2    raised face
    '#cdd2d9',  # 3 -  pressed face, paper fold, inner shadow
    '#8d949e',  # 4 s  shadow, steel
    '#5b636e',  # 5 S  dark shadow, dark steel
    '#93a6c0',  # 6 l  text lines on paper
    '#f5c451',  # 7 y  folder
    '#d2921c',  # 8 Y  folder, far side
    '#2f7ad1',  # 9 b  arrow
    '#1d559c',  # 10 B arrow, dark
    '#d8453c',  # 11 r handles
    '#9b2922',  # 12 R handles, dark
    '#b97a3d',  # 13 n clipboard
    '#7c5025',  # 14 N clipboard, dark
    '#fce9ae',  # 15 h folder highlight
)]
GLYPH_INDEX = {'o': 0, 'w': 1, '-': 3, 's': 4, 'S': 5, 'l': 6, 'y': 7, 'Y': 8,
               'b': 9, 'B': 10, 'r': 11, 'R': 12, 'n': 13, 'N': 14, 'h': 15}
FACE_UP, FACE_DN = 2, 3


def blank_glyph():
    return [['.'] * 16 for _ in range(16)]


def paint(glyph, art, left=0, top=0):
    for dy, line in enumerate(art):
        for dx, ch in enumerate(line):
            if ch != '.':
                glyph[top + dy][left + dx] = ch


def sheet(glyph, x0, y0, w, h, fold, lines=()):
    """A sheet of paper with a folded top-right corner; lines are (row, first, last) offsets."""
    x1, y1 = x0 + w - 1, y0 + h - 1
    xf = x1 - fold
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            r = y - y0
            if r <= fold and x > xf + r:
                continue  # cut away by the fold
            edge = (x in (x0, x1) or y in (y0, y1)
                    or (r <= fold and x in (xf, xf + r))   # the crease and the cut
                    or (r == fold + 1 and x >= xf))       # the fold's lower edge
            if edge:
                glyph[y][x] = 'o'
            elif r <= fold and x > xf:
                glyph[y][x] = '-'
            else:
                glyph[y][x] = 'w'
    for row, first, last in lines:
        for x in range(x0 + first, x0 + last + 1):
            glyph[y0 + row][x] = 'l'


def glyph_new():
    g = blank_glyph()
    sheet(g, 2, 0, 12, 15, 4)
    return g


def glyph_open():
    g = blank_glyph()
    paint(g, [
        '........bbbb....',
        '.......bbbbbb...',
        '......bbB..Bbb..',
        '......bb....bb..',
        '......bb..bbbbbb',
        '...........bbbB.',
        '............bB..',
    ])
    paint(g, [
        '.oooo...........',
        'ohhhhoooooo.....',
        'oYYYYYYYYYo.....',
        'oYYYoooooooooooo',
        'oYYohhhhhhhhhho.',
        'oYYoyyyyyyyyyo..',
        'oYoyyyyyyyyyo...',
        'oYoyyyyyyyyo....',
        'ooyyyyyyyyo.....',
        'oooooooooo......',
    ], 0, 6)
    return g


def glyph_cut():
    g = blank_glyph()
    paint(g, [
        '....S......S....',
        '....sS....Ss....',
        '....sS....Ss....',
        '.....sS..Ss.....',
        '.....sS..Ss.....',
        '......sSSs......',
        '.......SS.......',
        '.......oo.......',
        '......rrrr......',
        '.....rR..Rr.....',
        '..RRRR....RRRR..',
        '.RrrrrR..RrrrrR.',
        '.Rr..rR..Rr..rR.',
        '.Rr..rR..Rr..rR.',
        '.RrrrrR..RrrrrR.',
        '..RRRR....RRRR..',
    ])
    return g


def glyph_copy():
    g = blank_glyph()
    sheet(g, 0, 0, 10, 12, 3, [(5, 2, 6), (7, 2, 7), (9, 2, 5)])
    sheet(g, 5, 4, 11, 12, 3, [(5, 2, 8), (7, 2, 8), (9, 2, 6)])
    return g


def glyph_paste():
    g = blank_glyph()
    paint(g, [
        '.....oooo.......',
        '..NNNo--oNNN....',
        '.NnnossssonnN...',
        '.NnnoooooonnN...',
        '.Nnnnnnnnnnnn...',
        '.NnnnnnnnnnnN...',
        '.NnnnnnnnnnnN...',
        '.NnnnnnnnnnnN...',
        '.NnnnnnnnnnnN...',
        '.NnnnnnnnnnnN...',
        '.NnnnnnnnnnnN...',
        '.NnnnnnnnnnnN...',
        '.NnnnnnnnnnnN...',
        '.NnnnnnnnnnnN...',
        '..NNNNNNNNNNN...',
        '................',
    ], 0, 0)
    sheet(g, 6, 5, 10, 11, 3, [(5, 2, 7), (7, 2, 7), (9, 2, 5)])
    return g


def button(width, glyph, pressed):
    """A 22-pixel-high button face; the glyph sits one pixel lower and righter when pressed."""
    height = 22
    face = FACE_DN if pressed else FACE_UP
    px = [[face] * width for _ in range(height)]
    last_x, last_y = width - 1, height - 1
    if pressed:
        # Sunken: dark outer and grey inner rim at the top and left, white at the bottom and right.
        for x in range(width):
            px[last_y][x] = 1
        for y in range(height):
            px[y][last_x] = 1
        for x in range(last_x):
            px[0][x] = 5
            px[1][x] = 4 if x > 0 else 5
        for y in range(last_y):
            px[y][0] = 5
            if y > 0:
                px[y][1] = 4
    else:
        # Raised: white top-left edge, grey bottom-right edge with a softer inner shadow.
        for x in range(width):
            px[0][x] = 1
            px[last_y][x] = 4
        for y in range(height):
            px[y][0] = 1
            px[y][last_x] = 4
        for x in range(1, last_x):
            px[last_y - 1][x] = 3
        for y in range(1, last_y):
            px[y][last_x - 1] = 3
    shift = 1 if pressed else 0
    left, top = 4 + shift, 3 + shift
    for gy, line in enumerate(glyph):
        for gx, ch in enumerate(line):
            if ch != '.':
                px[top + gy][left + gx] = GLYPH_INDEX[ch]
    return px


TOOLBAR = [
    # name, raised width, pressed width, glyph
    ('new', 24, 25, glyph_new),
    ('open', 24, 24, glyph_open),
    ('cut', 25, 25, glyph_cut),
    ('copy', 25, 25, glyph_copy),
    ('paste', 25, 25, glyph_paste),
]


def make_toolbar():
    files = []
    for name, up_width, dn_width, draw in TOOLBAR:
        glyph = draw()
        for suffix, width, pressed in (('up', up_width, False), ('dn', dn_width, True)):
            rel = 'toolbar/%s_%s.bmp' % (name, suffix)
            write_bmp4(os.path.join(HERE, rel), width, 22, TOOLBAR_PALETTE,
                       button(width, glyph, pressed))
            files.append(rel)
    return files


# --------------------------------------------------------------------------
# Program icon

ICON_PALETTE = [hex_colour(c) for c in (
    '#000000',  # 0    transparent
    '#171c23',  # 1 k  calculator outline
    '#323b48',  # 2 c  calculator body
    '#4d5868',  # 3 C  body highlight
    '#b9c7a5',  # 4 L  screen
    '#8f9e7e',  # 5 M  screen shadow
    '#26311f',  # 6 D  screen pixels
    '#7a8699',  # 7 K  keys
    '#ffffff',  # 8 w  feather
    '#cfe0f5',  # 9 f  feather shade
    '#7fa9dc',  # 10 F feather far side
    '#1d3557',  # 11 o quill outline
    '#f0b429',  # 12 n nib
    '#a36b00',  # 13 N nib shade
    '#e5534b',  # 14 r the one red key
    '#5a6678',  # 15 s screen bezel
)]
ICON_INDEX = {'.': 0, 'k': 1, 'c': 2, 'C': 3, 'L': 4, 'M': 5, 'D': 6, 'K': 7,
              'w': 8, 'f': 9, 'F': 10, 'o': 11, 'n': 12, 'N': 13, 'r': 14, 's': 15}


def rounded_box(art, x0, y0, x1, y1, outline, fill, radius):
    """An outlined box from x0, y0 to x1, y1 inclusive with its corners cut diagonally."""
    limit = radius + (1 if radius > 1 else 0)
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            dx = max(x0 + radius - x, 0, x - (x1 - radius))
            dy = max(y0 + radius - y, 0, y - (y1 - radius))
            corner = dx + dy if dx and dy else 0
            if corner > limit:
                continue
            inside = x0 < x < x1 and y0 < y < y1 and corner < limit
            art[y][x] = fill if inside else outline


def quill_mask(size):
    """Classifies the pixels of a quill lying at 45 degrees, nib at the lower left."""
    tip_x, tip_y, length = 11, 18, 17.0
    cells = {}
    for y in range(size):
        for x in range(size):
            u = ((x - tip_x) - (y - tip_y)) / 2.0   # along the quill, 0 at the nib tip
            v = ((x - tip_x) + (y - tip_y)) / 2.0   # across it; positive is the lower right
            if u < 0 or u > length:
                continue
            if u < 4:
                continue  # the nib is drawn by hand
            elif u < 5.5:
                if abs(v) <= 0.5:
                    cells[(x, y)] = 'f'
            else:
                t = (u - 5.5) / (length - 5.5)
                w = v + 0.015 * (u - 5.5) ** 2
                profile = 7.0 * (t ** 0.5) * ((1 - t) ** 0.55)
                right, left = profile, profile * 0.6
                for at, depth in ((10.0, 1.6), (14.0, 1.4)):
                    if abs(u - at) <= 0.5:
                        right -= depth * (1 - abs(u - at))
                if abs(u - 12.0) <= 0.5:
                    left -= 1.0 - abs(u - 12.0)
                if -left <= w <= right:
                    if abs(w) < 0.3 and t < 0.9:
                        cells[(x, y)] = 'F'
                    elif w > 0:
                        cells[(x, y)] = 'F' if w > right * 0.5 else 'f'
                    else:
                        cells[(x, y)] = 'w'
    return cells


def make_icon():
    size = 32
    art = [['.'] * size for _ in range(size)]
    rounded_box(art, 0, 5, 22, 31, 'k', 'c', 3)
    for x in range(2, 21):
        art[6][x] = 'C'
    rounded_box(art, 2, 8, 20, 21, 's', 'L', 1)
    for x in range(3, 20):
        art[9][x] = 'M'
    for y in range(9, 21):
        art[y][3] = 'M'
    for row, first, last in ((11, 5, 9), (11, 11, 13), (14, 5, 12), (18, 5, 9)):
        for x in range(first, last + 1):
            art[row][x] = 'D'
    for row in (24, 27):
        for col in range(4):
            kind = 'r' if (row, col) == (27, 3) else 'K'
            for x in range(3 + col * 5, 6 + col * 5):
                art[row][x] = kind
                art[row + 1][x] = kind
    cells = quill_mask(size)
    for (x, y), kind in cells.items():
        art[y][x] = kind
    for (x, y) in cells:
        for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if 0 <= nx < size and 0 <= ny < size and (nx, ny) not in cells:
                art[ny][nx] = 'o'
    nib = [
        '....oo.',
        '...onno',
        '..onnNo',
        '.onnNo.',
        'onNNo..',
        'oNoo...',
        '.o.....',
    ]
    for dy, line in enumerate(nib):
        for dx, ch in enumerate(line):
            if ch != '.' and (10 + dx, 13 + dy) not in cells:
                art[13 + dy][10 + dx] = ch
    pixels = [[ICON_INDEX[ch] for ch in line] for line in art]
    alphas = [0] + [255] * 15
    write_png_indexed(os.path.join(HERE, 'icons/quillon82.png'), size, size,
                      ICON_PALETTE, alphas, pixels)
    # A bitmap has no transparency: the same picture on white, for places that want a BMP.
    write_bmp4(os.path.join(HERE, 'icons/quillon82.bmp'), size, size,
               [(255, 255, 255)] + ICON_PALETTE[1:], pixels)
    make_desktop_icons(pixels, alphas)
    return ['icons/quillon82.png', 'icons/quillon82.bmp']


DESKTOP_ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def make_desktop_icons(pixels, alphas):
    """The icon at the sizes of the desktop's icon theme, installed with the program.

    Each pixel of the 32 x 32 picture becomes a square block (nearest
    neighbour), so the larger sizes keep its crisp pixel-art edges instead of
    blurring them."""
    source = len(pixels)
    for size in DESKTOP_ICON_SIZES:
        scaled = [[pixels[y * source // size][x * source // size] for x in range(size)]
                  for y in range(size)]
        folder = os.path.join(HERE, 'icons/hicolor/%dx%d/apps' % (size, size))
        os.makedirs(folder, exist_ok=True)
        write_png_indexed(os.path.join(folder, 'quillon82.png'), size, size,
                          ICON_PALETTE, alphas, scaled)


# --------------------------------------------------------------------------
# Splash picture

SPLASH_W, SPLASH_H = 400, 350
FONT_SANS = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'

# The title is set in the 5 x 7 dot matrix of a calculator's home screen.
DOT_FONT = {
    'Q': ['.###.', '#...#', '#...#', '#...#', '#.#.#', '#..#.', '.##.#'],
    'u': ['.....', '.....', '#...#', '#...#', '#...#', '#..##', '.##.#'],
    'i': ['..#..', '.....', '.##..', '..#..', '..#..', '..#..', '.###.'],
    'l': ['.##..', '..#..', '..#..', '..#..', '..#..', '..#..', '.###.'],
    'o': ['.....', '.....', '.###.', '#...#', '#...#', '#...#', '.###.'],
    'n': ['.....', '.....', '#.##.', '##..#', '#...#', '#...#', '#...#'],
    '8': ['.###.', '#...#', '#...#', '.###.', '#...#', '#...#', '.###.'],
    '2': ['.###.', '#...#', '....#', '...#.', '..#..', '.#...', '#####'],
    ' ': ['.....'] * 7,
}


class Canvas:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.px = [[(0.0, 0.0, 0.0)] * width for _ in range(height)]

    def blend(self, x, y, colour, alpha):
        if alpha <= 0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        r, g, b = self.px[y][x]
        cr, cg, cb = colour
        a = min(alpha, 1.0)
        self.px[y][x] = (r + (cr - r) * a, g + (cg - g) * a, b + (cb - b) * a)

    def vertical_gradient(self, top, bottom):
        for y in range(self.height):
            t = y / (self.height - 1)
            c = tuple(top[i] + (bottom[i] - top[i]) * t for i in range(3))
            self.px[y] = [c] * self.width

    def rounded_rect(self, x0, y0, x1, y1, radius, colour, alpha=1.0, shade=None):
        """Fills the rectangle whose edges lie on x0..x1, y0..y1 (in pixel units), corners
        rounded and edges smoothed; shade(y) may give the colour row by row."""
        for y in range(int(y0) - 1, int(y1) + 2):
            row_colour = shade(y) if shade else colour
            for x in range(int(x0) - 1, int(x1) + 2):
                cx, cy = x + 0.5, y + 0.5
                qx = max(x0 + radius - cx, cx - (x1 - radius), 0.0)
                qy = max(y0 + radius - cy, cy - (y1 - radius), 0.0)
                outside = (qx * qx + qy * qy) ** 0.5 - radius
                inside = min(max(x0 + radius - cx, cx - (x1 - radius), max(y0 + radius - cy, cy - (y1 - radius))), 0.0)
                d = outside + inside
                coverage = min(max(0.5 - d, 0.0), 1.0)
                self.blend(x, y, row_colour, coverage * alpha)

    def rect(self, x0, y0, x1, y1, colour, alpha=1.0):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.blend(x, y, colour, alpha)

    def dot(self, x, y, size, colour, alpha):
        """A square LCD cell with its corners softened."""
        for dy in range(size):
            for dx in range(size):
                corner = dx in (0, size - 1) and dy in (0, size - 1)
                self.blend(x + dx, y + dy, colour, alpha * (0.45 if corner else 1.0))

    def text(self, string, font, size, centre_x, top, colour, alpha=1.0):
        """Smooth lettering; ImageMagick only rasterises the coverage mask."""
        w, h = self.width, int(size * 2)
        try:
            mask = subprocess.run(
                ['convert', '-size', '%dx%d' % (w, h), 'xc:black', '-font', font,
                 '-pointsize', str(size), '-fill', 'white', '-gravity', 'north',
                 '-annotate', '+0+%d' % (size // 3), string, '-depth', '8', 'gray:-'],
                check=True, stdout=subprocess.PIPE).stdout
        except (OSError, subprocess.CalledProcessError) as error:
            sys.exit('generate.py: the splash text needs ImageMagick and %s (%s)' % (font, error))
        assert len(mask) == w * h
        shift = centre_x - w // 2
        offset = top - size // 3
        for y in range(h):
            for x in range(w):
                a = mask[y * w + x]
                if a:
                    self.blend(x + shift, y + offset, colour, alpha * a / 255.0)

    def rgb(self):
        return [[tuple(int(round(min(max(c, 0.0), 255.0))) for c in p) for p in row]
                for row in self.px]


def make_splash():
    c = Canvas(SPLASH_W, SPLASH_H)
    c.vertical_gradient(hex_colour('#1f2836'), hex_colour('#10151c'))

    # The calculator screen: a dark bezel with a lit top edge, the LCD glass set into it.
    c.rounded_rect(24, 30, 376, 168, 16, (0, 0, 0), 0.35)
    c.rounded_rect(24, 22, 376, 162, 16, hex_colour('#3b4759'))
    c.rounded_rect(24, 23, 376, 162, 16, hex_colour('#0b0f15'))
    top, bottom = hex_colour('#c6d3b1'), hex_colour('#a8b893')
    glass = (40, 38, 360, 146)
    c.rounded_rect(*glass, 6, None,
                   shade=lambda y: tuple(top[i] + (bottom[i] - top[i]) * (y - 38) / 108.0 for i in range(3)))
    # Light falls from above: the bezel casts a soft shadow on the top and left of the glass.
    for k in range(5):
        c.rounded_rect(40, 38 + k, 360, 39 + k, 0, (0, 0, 0), 0.16 * (1 - k / 5.0))
    for k in range(3):
        c.rect(40 + k, 38, 41 + k, 146, (0, 0, 0), 0.10 * (1 - k / 3.0))

    title = 'Quillon 82'
    pitch, dot = 5, 4
    columns = len(title) * 6 - 1
    left = 200 - (columns * pitch - 1) // 2
    top_y = 92 - (7 * pitch) // 2
    lit = set()
    for i, ch in enumerate(title):
        for row, line in enumerate(DOT_FONT[ch]):
            for col, bit in enumerate(line):
                if bit == '#':
                    lit.add((i * 6 + col, row))
    ink = hex_colour('#1d281b')
    # Every LCD cell is faintly visible, as on the real glass; lit cells cast a shadow.
    for gy in range(-6, 13):
        for gx in range(-4, columns + 4):
            x, y = left + gx * pitch, top_y + gy * pitch
            if x < glass[0] + 4 or x + dot > glass[2] - 4 or y < glass[1] + 4 or y + dot > glass[3] - 4:
                continue
            if (gx, gy) in lit:
                c.dot(x + 1, y + 1, dot, (0, 0, 0), 0.13)
                c.dot(x, y, dot, ink, 0.93)
            else:
                c.dot(x, y, dot, (0, 0, 0), 0.045)

    c.text('Z80 assembly editor for the TI-82', FONT_SANS, 15, 200, 176, hex_colour('#c9d2de'))
    c.rect(184, 201, 216, 203, hex_colour('#9fb388'), 0.8)

    # The top row of keys under a calculator's screen, faint and cut by the edge,
    # so the lower half reads as the calculator's face without crowding the controls.
    for k in range(5):
        x0 = 34 + k * 68
        c.rounded_rect(x0, 324, x0 + 60, 362, 7, hex_colour('#3a4658'), 0.55)
        c.rounded_rect(x0, 325, x0 + 60, 362, 7, hex_colour('#1a212b'), 1.0)

    write_png_rgb(os.path.join(HERE, 'splash/splash.png'), SPLASH_W, SPLASH_H, c.rgb())
    return ['splash/splash.png']


# --------------------------------------------------------------------------
# Qt resource list

def write_qrc(files):
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '<qresource prefix="/">']
    lines += ['    <file>%s</file>' % f for f in files]
    lines += ['</qresource>', '</RCC>', '']
    _write(os.path.join(HERE, 'resources.qrc'), '\n'.join(lines).encode('ascii'))


def main():
    files = make_toolbar()
    files += make_icon()
    files += make_splash()
    write_qrc(files)


if __name__ == '__main__':
    main()
