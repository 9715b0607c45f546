#!/usr/bin/python3
"""Draws every picture of the image bundle "allimages" into resources/.

Run with Debian's interpreter (python3-pil):  /usr/bin/python3 tools/drawimages.py
It rewrites the PNG files and resources/allimages.qrc.  The pictures are plain
flat icons made of circles, lines and polygons; each is drawn at four times
its size and scaled down for smooth edges.

Conventions of the bundle:
  - an image button has a normal picture NAME.png, a hover picture
    NAMEG.png: the same glyph on a lighter, green disc, and a disabled
    picture NAMED.png: the glyph pale on a pale grey disc;
  - the probe button pictures are FAMILY + state digit: 0 no probe chosen
    (grey), 1 a probe chosen (blue), 2 under the mouse (light green), and
    FAMILY + D for the disabled button; the family (Uno .. Quattro) is the number of configured probes, shown as a
    figure beside the probe;
  - the TVO synoptic icons come in families by colour: _nero (normal),
    _grigio (off), _arancio (warning), _rosso (fault).
"""

import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

S = 4  # supersampling factor
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")

# Palette
WHITE = (255, 255, 255, 255)
BLUE = (34, 98, 160, 255)
NAVY = (0, 0, 127, 255)
HOVER = (110, 214, 112, 255)      # every hover picture: light green
DISABLED = (205, 205, 205, 255)   # every disabled picture: pale grey
DISABLED_GLYPH = (245, 245, 245, 255)
GREEN = (30, 125, 52, 255)
RED = (196, 40, 36, 255)
DARK_RED = (140, 20, 18, 255)
AMBER = (232, 150, 20, 255)
GREY = (128, 128, 128, 255)
LINE_GREY = (208, 208, 208, 255)
LIGHT_BLUE = (0, 174, 240, 255)
DARK_BLUE = (0, 56, 117, 255)
LINE_RED = (233, 33, 0, 255)
TVO_COLOURS = {
    "nero": (34, 34, 34, 255),
    "grigio": (160, 160, 160, 255),
    "arancio": (246, 134, 34, 255),
    "rosso": (233, 33, 0, 255),
}

FONT_FILES = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
]

written = []


def font(px, bold=True):
    files = FONT_FILES if bold else FONT_FILES[1:]
    for f in files:
        if os.path.exists(f):
            return ImageFont.truetype(f, px)
    return ImageFont.load_default()


def darker(c, f=0.8):
    return tuple(int(v * f) for v in c[:3]) + (c[3],)


class Pic:
    """A picture of w x h pixels, drawn in a unit square of 100 x 100 per side
    scaled to the picture (x from 0 to 100 * w / min(w, h))."""

    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.img = Image.new("RGBA", (w * S, h * S), bg)
        self.d = ImageDraw.Draw(self.img)
        self.k = min(w, h) * S / 100.0
        self.bg = bg  # colour that glyphs cut holes with

    def p(self, x, y):
        return (x * self.k, y * self.k)

    def pts(self, seq):
        return [self.p(x, y) for x, y in seq]

    def box(self, x0, y0, x1, y1):
        return [x0 * self.k, y0 * self.k, x1 * self.k, y1 * self.k]

    def disc(self, cx, cy, r, fill, outline=None, width=0):
        self.d.ellipse(self.box(cx - r, cy - r, cx + r, cy + r), fill=fill,
                       outline=outline, width=int(width * self.k))

    def rect(self, x0, y0, x1, y1, fill=None, outline=None, width=0, radius=0):
        self.d.rounded_rectangle(self.box(x0, y0, x1, y1), radius=radius * self.k,
                                 fill=fill, outline=outline, width=int(round(width * self.k)))

    def line(self, seq, fill, width, round_caps=True):
        pts = self.pts(seq)
        wpx = width * self.k
        self.d.line(pts, fill=fill, width=int(round(wpx)), joint="curve")
        if round_caps:
            for x, y in (pts[0], pts[-1]):
                self.d.ellipse([x - wpx / 2, y - wpx / 2, x + wpx / 2, y + wpx / 2], fill=fill)

    def poly(self, seq, fill, outline=None, width=0):
        self.d.polygon(self.pts(seq), fill=fill, outline=outline,
                       width=max(1, int(width * self.k)) if outline else 1)

    def arc(self, cx, cy, r, start, end, fill, width):
        self.d.arc(self.box(cx - r, cy - r, cx + r, cy + r), start, end, fill=fill,
                   width=int(round(width * self.k)))

    def text(self, x, y, s, size, fill, bold=True, anchor="mm"):
        self.d.text(self.p(x, y), s, font=font(int(size * self.k), bold), fill=fill, anchor=anchor)

    def save(self, name):
        out = self.img.resize((self.w, self.h), Image.LANCZOS)
        out.save(os.path.join(OUT, name), optimize=True)
        written.append(name)


# --------------------------------------------------------------------------
# Glyphs for round image buttons (white on a disc, unit square 100 x 100)

def g_plus(p, c):
    p.line([(50, 26), (50, 74)], c, 12)
    p.line([(26, 50), (74, 50)], c, 12)


def g_cross(p, c):
    p.line([(32, 32), (68, 68)], c, 12)
    p.line([(68, 32), (32, 68)], c, 12)


def g_check(p, c):
    p.line([(27, 52), (43, 68), (73, 34)], c, 12)


def g_sliders(p, c):
    for x, knob in ((32, 60), (50, 38), (68, 54)):
        p.line([(x, 26), (x, 74)], c, 6)
        p.rect(x - 8, knob - 5, x + 8, knob + 5, fill=c, radius=3)


def g_fullscreen(p, c):
    for sx, sy in ((1, 1), (-1, 1), (1, -1), (-1, -1)):
        cx, cy = 50 - sx * 22, 50 - sy * 22
        p.line([(cx, cy + sy * 13), (cx, cy), (cx + sx * 13, cy)], c, 8)


def g_down(p, c):
    p.line([(30, 42), (50, 62), (70, 42)], c, 12)


def g_left(p, c):
    p.line([(58, 28), (36, 50), (58, 72)], c, 12)
    p.line([(38, 50), (72, 50)], c, 10)


def g_right(p, c):
    p.line([(42, 28), (64, 50), (42, 72)], c, 12)
    p.line([(28, 50), (62, 50)], c, 10)


def g_wrench(p, c):
    # a spanner lying diagonally: round open head at the top right, handle down left
    p.line([(32, 68), (60, 40)], c, 13)
    p.disc(64, 36, 15, c)
    p.poly([(64, 36), (86, 22), (78, 14)], p.bg)
    p.disc(64, 36, 6, p.bg)


def g_calendar(p, c):
    p.rect(27, 31, 73, 73, outline=c, width=6, radius=5)
    p.rect(27, 31, 73, 43, fill=c, radius=4)
    p.line([(38, 24), (38, 34)], c, 6)
    p.line([(62, 24), (62, 34)], c, 6)
    for i in range(3):
        for j in range(3):
            p.rect(35 + i * 11, 48 + j * 8, 41 + i * 11, 53 + j * 8, fill=c)


def g_clock(p, c):
    p.disc(50, 50, 25, None, outline=c, width=6)
    p.line([(50, 50), (50, 33)], c, 6)
    p.line([(50, 50), (63, 57)], c, 6)


def g_gear(p, c):
    teeth = 8
    outer, inner = 28, 20
    pts = []
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4)
        r = outer if (i % 4) in (1, 2) else inner
        pts.append((50 + r * math.cos(a), 50 + r * math.sin(a)))
    p.poly(pts, c)
    p.disc(50, 50, 8, p.bg)


def g_refresh(p, c):
    p.arc(50, 50, 22, 200, 470, c, 8)
    a = math.radians(110)
    x, y = 50 + 22 * math.cos(a), 50 + 22 * math.sin(a)
    p.poly([(x - 12, y - 6), (x + 10, y - 12), (x + 4, y + 10)], c)


def g_chart(p, c):
    p.line([(26, 26), (26, 74), (76, 74)], c, 6)
    p.line([(33, 62), (46, 46), (57, 55), (72, 32)], c, 7)


def g_warn(p, c):
    p.poly([(50, 22), (78, 72), (22, 72)], c)
    p.line([(50, 38), (50, 56)], p.bg, 7)
    p.disc(50, 64, 4, p.bg)


def g_gauge(p, c):
    p.arc(50, 56, 26, 180, 360, c, 7)
    for k in range(5):
        a = math.radians(180 + 45 * k)
        p.line([(50 + 19 * math.cos(a), 56 + 19 * math.sin(a)),
                (50 + 24 * math.cos(a), 56 + 24 * math.sin(a))], c, 4)
    p.line([(50, 56), (66, 38)], c, 6)
    p.disc(50, 56, 6, c)


def round_button(name, glyph, colour, size=40, hover=True, pressed_colour=None):
    """NAME.png, the disabled picture NAMED.png and, when asked, the hover
    picture NAMEG.png."""
    looks = [(name, colour, WHITE), (name[:-4] + "D.png", DISABLED, DISABLED_GLYPH)]
    if hover:
        looks.append((name[:-4] + "G.png" if name.endswith(".png") else name + "G", HOVER, WHITE))
    if pressed_colour is not None:
        looks.append((name[:-4] + "B.png", pressed_colour, WHITE))
    for fname, fill, ink in looks:
        p = Pic(size, size)
        p.disc(50, 50, 47, fill)
        p.disc(50, 50, 47, None, outline=darker(fill), width=2)
        p.bg = fill
        glyph(p, ink)
        p.save(fname)


def reverse_quit(name, size=40):
    # for the black full-screen background: a white ring with a white cross
    p = Pic(size, size)
    p.disc(50, 50, 44, None, outline=WHITE, width=6)
    g_cross(p, WHITE)
    p.save(name)


# --------------------------------------------------------------------------
# Probe button pictures

FAMILIES = ["Uno", "Due", "Tre", "Quattro"]
PROBE_STATE_COLOURS = [GREY, BLUE, HOVER]


def probe_button(family, count, state, size=30):
    """FAMILY + state digit, or FAMILY + "D" (state None) for the disabled
    button: pale on a pale grey disc."""
    fill, ink = (DISABLED, DISABLED_GLYPH) if state is None else (PROBE_STATE_COLOURS[state], WHITE)
    p = Pic(size, size)
    p.disc(50, 50, 47, fill)
    # the probe: a thermometer stem with its bulb
    p.rect(26, 18, 40, 62, fill=ink, radius=7)
    p.disc(33, 70, 12, ink)
    p.disc(33, 70, 6, fill)
    p.text(66, 54, str(count), 46, ink)
    p.save("%s%s.png" % (family, "D" if state is None else state))


# --------------------------------------------------------------------------
# Status icons

def status_yes(size=22):
    p = Pic(size, size)
    p.disc(50, 50, 47, GREEN)
    g_check(p, WHITE)
    p.save("yes.png")


def status_no(size=22):
    p = Pic(size, size)
    p.disc(50, 50, 47, RED)
    g_cross(p, WHITE)
    p.save("no.png")


def status_wait(size=22):
    p = Pic(size, size)
    p.disc(50, 50, 47, AMBER)
    # hourglass
    p.poly([(32, 26), (68, 26), (50, 50)], WHITE)
    p.poly([(50, 50), (68, 74), (32, 74)], WHITE)
    p.save("wait.png")


def remote(size=16):
    # a small monitor: a remote desktop client is looking
    p = Pic(size, size)
    p.rect(8, 14, 92, 72, fill=BLUE, radius=8)
    p.rect(18, 24, 82, 62, fill=WHITE, radius=2)
    p.rect(40, 72, 60, 84, fill=BLUE)
    p.rect(24, 84, 76, 94, fill=BLUE, radius=3)
    p.save("remote.png")


# --------------------------------------------------------------------------
# TVO synoptic pieces

def tvo_frame(c):
    p = Pic(35, 35)
    p.rect(6, 6, 94, 94, fill=WHITE, outline=c, width=8, radius=10)
    return p


def wave(p, cx, cy, c, w=26, h=8):
    pts = [(cx - w / 2 + w * i / 20.0, cy - h * math.sin(2 * math.pi * i / 20.0)) for i in range(21)]
    p.line(pts, c, 6)


def dc(p, cx, cy, c, w=26):
    p.line([(cx - w / 2, cy - 5), (cx + w / 2, cy - 5)], c, 6)
    p.line([(cx - w / 2, cy + 6), (cx - w / 6, cy + 6)], c, 5)
    p.line([(cx + w / 6, cy + 6), (cx + w / 2, cy + 6)], c, 5)


def tvo_converter(prefix, colour_name, ac_first):
    """Rectifier (AC in, DC out) or inverter (DC in, AC out): a box with a
    diagonal, the input symbol top left, the output symbol bottom right."""
    c = TVO_COLOURS[colour_name]
    p = tvo_frame(c)
    p.line([(14, 86), (86, 14)], c, 6)
    (wave if ac_first else dc)(p, 33, 33, c)
    (dc if ac_first else wave)(p, 67, 67, c)
    p.save("%s_%s.png" % (prefix, colour_name))


def tvo_battery(colour_name):
    c = TVO_COLOURS[colour_name]
    p = tvo_frame(c)
    p.rect(18, 32, 78, 70, outline=c, width=7, radius=5)
    p.rect(78, 42, 88, 60, fill=c, radius=2)
    for x in (30, 44, 58):
        p.rect(x, 42, x + 9, 60, fill=c)
    p.save("batt_%s.png" % colour_name)


def tvo_bypass(colour_name):
    c = TVO_COLOURS[colour_name]
    p = tvo_frame(c)
    # static switch: two antiparallel thyristors between two terminals
    p.line([(14, 50), (30, 50)], c, 6)
    p.line([(70, 50), (86, 50)], c, 6)
    p.poly([(30, 30), (30, 48), (50, 39)], c)
    p.line([(50, 28), (50, 50)], c, 5)
    p.poly([(70, 52), (70, 70), (50, 61)], c)
    p.line([(50, 50), (50, 72)], c, 5)
    p.line([(30, 30), (30, 70)], c, 5)
    p.line([(70, 30), (70, 70)], c, 5)
    p.save("byp_%s.png" % colour_name)


def corner(name, c, turn):
    """10 x 10 piece of a 10 px line: "down" comes from the left and turns
    down, "up_right" comes from above and turns right."""
    p = Pic(10, 10)
    if turn == "down":
        p.rect(0, 0, 100, 100, fill=c)
        p.d.rectangle(p.box(50, 0, 100, 50), fill=(0, 0, 0, 0))
        p.d.pieslice(p.box(0, 0, 100, 100), 270, 360, fill=c)
    else:
        p.rect(0, 0, 100, 100, fill=c)
        p.d.rectangle(p.box(0, 50, 50, 100), fill=(0, 0, 0, 0))
        p.d.pieslice(p.box(0, 0, 100, 100), 90, 180, fill=c)
    p.save(name)


def square(name, c):
    p = Pic(10, 10)
    p.rect(0, 0, 100, 100, fill=c)
    p.save(name)


def terminal(name, c, outline=None):
    p = Pic(10, 10)
    p.poly([(8, 8), (92, 50), (8, 92)], c, outline=outline, width=8 if outline else 0)
    p.save(name)


def battery_arrow(name, up):
    p = Pic(8, 19)
    # unit square is 8 px wide: x 0..100, y 0..237
    tip, base = (8, 70) if up else (229, 167)
    p.poly([(50, tip), (96, base), (4, base)], DARK_BLUE)
    y0, y1 = (70, 225) if up else (12, 167)
    p.rect(32, y0, 68, y1, fill=DARK_BLUE)
    p.save(name)


# --------------------------------------------------------------------------
# Equipment pictures (logo label 81 x 81, measures window 100 x 100)

def cabinet(p, x0, x1, body, accent):
    p.rect(x0, 10, x1, 92, fill=body, outline=(60, 60, 60, 255), width=2, radius=4)
    p.rect(x0 + 6, 18, x1 - 6, 34, fill=(40, 40, 48, 255), radius=2)   # display strip
    p.rect(x0 + 10, 22, x0 + 26, 30, fill=(120, 230, 120, 255))       # display
    for y in range(44, 84, 8):                                         # vents
        p.line([(x0 + 10, y), (x1 - 10, y)], accent, 3, round_caps=False)


def equipment(name, wide, battery=False, body=(226, 230, 236, 255), accent=(150, 160, 175, 255)):
    p = Pic(100, 100)
    if wide:
        cabinet(p, 8, 50, body, accent)
        cabinet(p, 50, 92, body, accent)
    else:
        cabinet(p, 24, 76, body, accent)
    if battery:
        # top right: the panel's status mark takes the bottom right corner and
        # its figures begin just right of the picture
        p.rect(54, 4, 86, 24, fill=GREEN, outline=WHITE, width=2, radius=3)
        p.rect(86, 10, 90, 18, fill=GREEN)
        p.line([(62, 14), (78, 14)], WHITE, 4)
        p.line([(70, 7), (70, 21)], WHITE, 4)
    p.save(name)


def ixo():
    # the transformerless line: a slim wall unit with a curved front
    p = Pic(100, 100)
    p.rect(26, 6, 74, 94, fill=(245, 245, 245, 255), outline=(70, 70, 70, 255), width=2, radius=14)
    p.rect(26, 6, 74, 30, fill=(0, 120, 190, 255), radius=14)
    p.rect(26, 20, 74, 30, fill=(0, 120, 190, 255))
    p.rect(36, 40, 64, 52, fill=(40, 40, 48, 255), radius=2)
    p.rect(40, 43, 54, 49, fill=(120, 230, 120, 255))
    for x in (38, 50, 62):
        p.disc(x, 82, 4, (90, 90, 90, 255))
    p.save("IXO.png")


def string_box():
    p = Pic(100, 100)
    p.rect(12, 14, 88, 86, fill=(235, 235, 228, 255), outline=(70, 70, 70, 255), width=2, radius=6)
    p.rect(20, 22, 80, 40, fill=(40, 40, 48, 255), radius=2)
    for i in range(8):
        x = 20 + i * 60 / 7.0
        p.line([(x, 50), (x, 70)], (196, 40, 36, 255) if i % 2 == 0 else (40, 40, 40, 255), 4)
        p.disc(x, 74, 3.5, (90, 90, 90, 255))
    p.line([(20, 94), (80, 94)], (90, 90, 90, 255), 3)
    p.save("StringBox_01.png")


def pv_panel(p, x0, y0, x1, y1, cols=4, rows=3):
    dark, cell_line = (24, 64, 130, 255), (170, 200, 240, 255)
    # a panel seen at a slant: a parallelogram
    sk = (x1 - x0) * 0.18
    p.poly([(x0 + sk, y0), (x1, y0), (x1 - sk, y1), (x0, y1)], dark, outline=(200, 200, 200, 255), width=2)
    for i in range(1, cols):
        t = i / float(cols)
        p.line([(x0 + sk + (x1 - x0 - sk) * t, y0), (x0 + (x1 - sk - x0) * t, y1)], cell_line, 1.5, False)
    for j in range(1, rows):
        t = j / float(rows)
        p.line([(x0 + sk * (1 - t), y0 + (y1 - y0) * t), (x1 - sk * t, y0 + (y1 - y0) * t)], cell_line, 1.5, False)


def panels_picture(name, size):
    p = Pic(size, size)
    pv_panel(p, 8, 22, 92, 70)
    p.line([(50, 70), (50, 90)], (110, 110, 110, 255), 5)
    p.line([(34, 92), (66, 92)], (110, 110, 110, 255), 4)
    p.save(name)


def pylon(p, c, w=5):
    p.line([(30, 94), (46, 12), (54, 12), (70, 94)], c, w, False)
    p.line([(24, 30), (76, 30)], c, w)
    p.line([(18, 48), (82, 48)], c, w)
    p.line([(40, 40), (60, 58), (38, 76), (64, 94)], c, w * 0.6, False)
    p.line([(60, 40), (40, 58), (62, 76), (36, 94)], c, w * 0.6, False)
    for x, y in ((24, 30), (76, 30), (18, 48), (82, 48)):
        p.line([(x, y), (x, y + 7)], c, w * 0.6)


def grid_picture(name, size):
    p = Pic(size, size)
    pylon(p, (70, 70, 80, 255))
    p.save(name)


def house(size=60):
    p = Pic(size, size)
    p.poly([(50, 10), (92, 46), (8, 46)], (196, 70, 50, 255))
    p.rect(18, 44, 82, 92, fill=(240, 232, 210, 255), outline=(120, 100, 80, 255), width=2)
    p.rect(42, 62, 58, 92, fill=(120, 80, 50, 255))
    p.rect(24, 54, 36, 66, fill=(140, 200, 240, 255))
    p.rect(64, 54, 76, 66, fill=(140, 200, 240, 255))
    p.save("house.png")


def flow_arrow(name, c, w=128, h=78):
    # a broad flat arrow pointing right, across the picture
    p = Pic(w, h)
    k = 100.0 / h
    x_end = w * k
    p.poly([(4, 38), (x_end - 40, 38), (x_end - 40, 22), (x_end - 4, 50),
            (x_end - 40, 78), (x_end - 40, 62), (4, 62)], c)
    p.save(name)


def chevron(name, up, size=20):
    p = Pic(size, size)
    p.disc(50, 50, 46, (255, 255, 255, 200), outline=(120, 120, 120, 255), width=3)
    if up:
        p.line([(28, 60), (50, 38), (72, 60)], BLUE, 12)
    else:
        p.line([(28, 40), (50, 62), (72, 40)], BLUE, 12)
    p.save(name)


def brick_icon(name, what, size=46):
    p = Pic(size, size)
    if what == "inverter":
        p.rect(10, 10, 90, 90, fill=WHITE, outline=(40, 40, 40, 255), width=6, radius=8)
        p.line([(18, 82), (82, 18)], (40, 40, 40, 255), 5)
        dc(p, 34, 34, (40, 40, 40, 255))
        wave(p, 66, 66, (40, 40, 40, 255))
    elif what == "ups":
        p.rect(22, 8, 78, 92, fill=(230, 232, 236, 255), outline=(40, 40, 40, 255), width=5, radius=6)
        p.poly([(54, 22), (36, 54), (50, 54), (44, 80), (64, 44), (50, 44)], AMBER)
    elif what == "panels":
        pv_panel(p, 6, 22, 94, 78)
    elif what == "module":
        p.rect(14, 14, 86, 86, fill=(60, 120, 70, 255), radius=6)
        for i in range(4):
            y = 24 + i * 17
            p.line([(4, y), (14, y)], (160, 160, 160, 255), 4, False)
            p.line([(86, y), (96, y)], (160, 160, 160, 255), 4, False)
        p.disc(30, 30, 5, (200, 230, 200, 255))
    elif what == "battery":
        p.rect(10, 26, 84, 78, fill=GREEN, outline=(30, 90, 40, 255), width=5, radius=6)
        p.rect(84, 42, 94, 62, fill=(30, 90, 40, 255), radius=2)
        p.line([(26, 52), (42, 52)], WHITE, 6)
        p.line([(56, 52), (72, 52)], WHITE, 6)
        p.line([(64, 44), (64, 60)], WHITE, 6)
    elif what == "grid":
        pylon(p, (40, 40, 50, 255), 6)
    p.save(name)


# --------------------------------------------------------------------------
# Full-screen view (black background)

def sun(size=250):
    p = Pic(size, size)
    for i in range(12):
        a = 2 * math.pi * i / 12
        p.line([(50 + 30 * math.cos(a), 50 + 30 * math.sin(a)),
                (50 + 46 * math.cos(a), 50 + 46 * math.sin(a))], (255, 190, 40, 255), 5)
    p.disc(50, 50, 25, (255, 210, 60, 255))
    p.disc(50, 50, 19, (255, 230, 120, 255))
    p.save("Logo.png")


def earth(size=600):
    p = Pic(size, size)
    p.disc(50, 50, 48, (24, 84, 160, 255))
    land = (46, 140, 80, 255)
    # invented land masses, just irregular blobs
    blobs = [
        [(20, 30), (34, 20), (46, 24), (44, 38), (36, 46), (26, 44)],
        [(52, 14), (66, 12), (78, 22), (72, 32), (60, 30)],
        [(56, 44), (72, 40), (84, 50), (80, 66), (66, 72), (58, 60)],
        [(24, 58), (38, 56), (42, 70), (34, 84), (24, 76)],
    ]
    for b in blobs:
        p.poly(b, land)
    p.disc(50, 50, 48, None, outline=(120, 180, 255, 255), width=1.2)
    p.save("Earth.png")


def fs_tree(size=100):
    p = Pic(size, size)
    p.rect(44, 62, 56, 94, fill=(130, 84, 48, 255), radius=2)
    p.disc(50, 40, 28, (60, 170, 70, 255))
    p.disc(34, 54, 18, (50, 150, 60, 255))
    p.disc(66, 54, 18, (50, 150, 60, 255))
    p.save("fs_tree.png")


def fs_oil(size=100):
    p = Pic(size, size)
    p.rect(24, 14, 76, 92, fill=(60, 60, 70, 255), outline=(200, 200, 210, 255), width=2, radius=6)
    for y in (36, 70):
        p.line([(24, y), (76, y)], (200, 200, 210, 255), 3, False)
    p.poly([(50, 40), (60, 56), (50, 64), (40, 56)], (240, 200, 60, 255))
    p.disc(50, 57, 8.5, (240, 200, 60, 255))
    p.save("fs_oil.png")


def fs_co2(size=100):
    p = Pic(size, size)
    cloud = (200, 205, 215, 255)
    p.disc(36, 56, 18, cloud)
    p.disc(56, 44, 22, cloud)
    p.disc(72, 60, 16, cloud)
    p.rect(20, 56, 86, 76, fill=cloud, radius=10)
    p.text(53, 62, "CO2", 22, (60, 60, 70, 255))
    p.save("fs_co2.png")


# --------------------------------------------------------------------------
# Title bars and the maker's wordmark

def title_bar(name, w, h):
    img = Image.new("RGBA", (w, h))
    left, right = (190, 209, 227), (96, 134, 182)
    px = img.load()
    for x in range(w):
        t = x / float(max(1, w - 1))
        c = tuple(int(left[i] + (right[i] - left[i]) * t) for i in range(3))
        for y in range(h):
            shade = 1.0 - 0.10 * (y / float(max(1, h - 1)))
            px[x, y] = tuple(int(v * shade) for v in c) + (255,)
    d = ImageDraw.Draw(img)
    d.line([(0, h - 1), (w, h - 1)], fill=(70, 100, 140, 255))
    img.save(os.path.join(OUT, name), optimize=True)
    written.append(name)


def wordmark(w=200, h=60):
    p = Pic(w, h)
    # a simple mark: a circle with a rising line, then the name in plain type
    p.disc(40, 50, 34, NAVY)
    p.line([(20, 66), (34, 50), (46, 58), (62, 34)], WHITE, 7)
    p.text(88, 52, "Norvel", 46, NAVY, anchor="lm")
    p.save("Norvel.png")


# --------------------------------------------------------------------------

def main():
    os.makedirs(OUT, exist_ok=True)
    for f in os.listdir(OUT):
        if f.endswith(".png"):
            os.remove(os.path.join(OUT, f))

    # 40 x 40 image buttons with their hover pictures
    round_button("Add.png", g_plus, BLUE)
    round_button("Commands.png", g_sliders, BLUE)
    round_button("CommandsS.png", g_sliders, (70, 110, 150, 255))
    round_button("buttonquit.png", g_cross, RED, pressed_colour=DARK_RED)
    round_button("buttonFullScreen.png", g_fullscreen, BLUE)
    round_button("Down.png", g_down, BLUE)
    round_button("Tools.png", g_wrench, BLUE)
    round_button("apply.png", g_check, GREEN)
    round_button("Left.png", g_left, BLUE)
    round_button("Right.png", g_right, BLUE)
    round_button("Calendar.png", g_calendar, BLUE)
    round_button("clock.png", g_clock, BLUE)
    round_button("Cogwheel40x40.png", g_gear, BLUE)
    round_button("RefreshS.png", g_refresh, BLUE)
    reverse_quit("buttonquitReverse.png")
    # 16 x 16 close button of the download line
    round_button("buttonquits.png", g_cross, RED, size=16)
    # 30 x 30 panel buttons
    round_button("graphs30x30.png", g_chart, BLUE, size=30)
    round_button("ico-Warn.png", g_warn, AMBER, size=30)
    round_button("myGauge.png", g_gauge, BLUE, size=30)
    for count, family in enumerate(FAMILIES, start=1):
        for state in (0, 1, 2, None):
            probe_button(family, count, state)

    status_yes()
    status_no()
    status_wait()
    remote()

    for colour in ("nero", "grigio", "arancio"):
        tvo_converter("raddr", colour, ac_first=True)
    for colour in ("nero", "grigio", "arancio", "rosso"):
        tvo_converter("inv", colour, ac_first=False)
    for colour in ("nero", "grigio"):
        tvo_battery(colour)
        tvo_bypass(colour)
    corner("L_DOWN.png", DARK_BLUE, "down")
    corner("L_DOWN_G.png", LINE_GREY, "down")
    corner("L_DOWN_R.png", LINE_RED, "down")
    corner("UP_R_B.png", DARK_BLUE, "up_right")
    corner("UP_R_R.png", LINE_RED, "up_right")
    square("SQ_GRAY.png", LINE_GREY)
    terminal("TriangoloBianco.png", WHITE, outline=(150, 150, 150, 255))
    terminal("TriangoloGrigio.png", LINE_GREY)
    terminal("TriangoloAzzurro.png", LIGHT_BLUE)
    terminal("TriangoloBlu.png", DARK_BLUE)
    terminal("TriangoloRosso.png", LINE_RED)
    battery_arrow("AU.png", up=True)
    battery_arrow("AD.png", up=False)

    equipment("centr.png", wide=False)
    equipment("centr2.png", wide=True)
    equipment("centrB.png", wide=False, battery=True)
    equipment("centr2B.png", wide=True, battery=True)
    ixo()
    string_box()

    panels_picture("Pannello2.png", 80)
    grid_picture("Grid3.png", 80)
    house()
    flow_arrow("ArrowOrange1.png", (246, 134, 34, 255))
    flow_arrow("ArrowBlue1.png", (0, 120, 200, 255))
    chevron("ArrowUp.png", up=True)
    chevron("ArrowDown.png", up=False)
    for name, what in (("Inv.png", "inverter"), ("Ups.png", "ups"), ("Panels.png", "panels"),
                       ("Module.png", "module"), ("Battery.png", "battery"), ("Grid.png", "grid")):
        brick_icon(name, what)

    sun()
    earth()
    fs_tree()
    fs_oil()
    fs_co2()

    title_bar("topbar.png", 930, 59)
    title_bar("topbarmed.png", 621, 39)
    title_bar("topbarsmall.png", 480, 30)
    title_bar("topbarxsmall2.png", 455, 20)
    wordmark()

    names = sorted(set(written), key=str.lower)
    with open(os.path.join(OUT, "allimages.qrc"), "w") as f:
        f.write("<RCC>\n    <qresource prefix=\"/\">\n")
        for n in names:
            f.write("        <file>%s</file>\n" % n)
        f.write("    </qresource>\n</RCC>\n")
    print("%d images written to %s" % (len(names), os.path.normpath(OUT)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
