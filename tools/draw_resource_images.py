#!/usr/bin/env python3
"""Draws the bitmap and icon resources of the modules (see suite_add_resources in
cmake/Suite.cmake) in the manner of the viewer's tool box images: flat pictograms of two or three
colours, one pixel of drawing per pixel, no smoothing. Run from the top of the tree; it rewrites
the files below and nothing else.

  scrivo/editor/res/special-char-settings.bmp  bitmap 138 of the report program: the settings
                                               button of the special characters (white shows
                                               the bar through)
  optic/res/optic.ico                          icon 128 of the stand-alone viewer
  sundry/res/sundry.ico                        icon 128 of the function selector
  harbor/app/res/harbor.ico                    icon 128 of the web client
  prism/control/res/toolbox.bmp                toolbox bitmap 1 of the viewer control
  ftp/control/res/toolbox.bmp                  toolbox bitmap 1 of the FTP upload control
"""
import math
import os
import struct

NAVY = (34, 47, 69)  # the tool box buttons' ground
LIGHT = (230, 230, 230)  # the tool box pictograms
WHITE = (255, 255, 255)
FACE = (192, 192, 192)


class Picture:
    def __init__(self, width, height, ground):
        self.width, self.height = width, height
        self.pixels = [[ground] * width for _ in range(height)]
        self.opaque = [[True] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, colour)

    def ring(self, cx, cy, outer, inner, colour):
        for y in range(self.height):
            for x in range(self.width):
                d = math.hypot(x - cx, y - cy)
                if inner <= d <= outer:
                    self.put(x, y, colour)

    def disc(self, cx, cy, radius, colour):
        self.ring(cx, cy, radius, -1, colour)

    def line(self, x0, y0, x1, y1, colour, width=1):
        steps = int(max(abs(x1 - x0), abs(y1 - y0))) * 2 + 1
        for i in range(steps + 1):
            t = i / steps
            x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            for dy in range(width):
                for dx in range(width):
                    self.put(int(round(x)) + dx, int(round(y)) + dy, colour)

    def bmp(self):
        row = (self.width * 3 + 3) // 4 * 4
        data = bytearray()
        for y in range(self.height - 1, -1, -1):
            line = bytearray()
            for r, g, b in self.pixels[y]:
                line += bytes((b, g, r))
            data += line + bytes(row - len(line))
        header = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
        return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(data), 0, 0, 54) + header + data

    def ico(self):
        # One 32-bit picture with its AND mask (set where transparent).
        colours = bytearray()
        for y in range(self.height - 1, -1, -1):
            for x in range(self.width):
                r, g, b = self.pixels[y][x]
                colours += bytes((b, g, r, 255 if self.opaque[y][x] else 0))
        mask_row = (self.width + 31) // 32 * 4
        mask = bytearray()
        for y in range(self.height - 1, -1, -1):
            bits = bytearray(mask_row)
            for x in range(self.width):
                if not self.opaque[y][x]:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bits
        header = struct.pack("<IiiHHIIiiII", 40, self.width, self.height * 2, 1, 32, 0,
                             len(colours) + len(mask), 0, 0, 0, 0)
        image = header + colours + mask
        directory = struct.pack("<HHH", 0, 1, 1) + struct.pack(
            "<BBBBHHII", self.width % 256, self.height % 256, 0, 0, 1, 32, len(image), 6 + 16)
        return directory + image


def gear(p, cx, cy, colour, body=4.6, teeth=7.0, hole=2.1):
    """A gear of eight teeth around a hole, decided at each pixel's centre."""
    for y in range(p.height):
        for x in range(p.width):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            r, a = math.hypot(dx, dy), math.atan2(dy, dx)
            tooth = math.cos(8 * a) > 0.2
            if hole < r <= body or (body < r <= teeth and tooth):
                p.put(x, y, colour)


def special_char_settings():
    """16 x 16 on white: a gear, the settings of the special-character buttons."""
    p = Picture(16, 16, WHITE)
    gear(p, 8, 8, NAVY)
    return p


def optic_icon():
    """32 x 32: a lens over a film sheet, the viewer's sign."""
    p = Picture(32, 32, (0x20, 0x48, 0x80))
    for y in range(32):
        for x in range(32):
            d2 = (x - 15) ** 2 + (y - 15) ** 2
            if d2 <= 11 * 11:
                p.pixels[y][x] = (0xB0, 0xB0, 0xB0)
            if d2 <= 9 * 9:
                v = 0x50 + 3 * ((x + y) // 2)
                p.pixels[y][x] = (v, v, v)
            if x > 22 and y > 22 and -3 < x - y < 3:
                p.pixels[y][x] = (0xE0, 0xE0, 0xE0)
    return p


def sundry_icon():
    """32 x 32: a list of functions on a light sheet, the chosen row marked, the selector's sign."""
    p = Picture(32, 32, (0x20, 0x48, 0x80))
    p.rect(5, 4, 26, 27, LIGHT)
    for row, y in enumerate((8, 14, 20)):
        chosen = row == 1
        if chosen:
            p.rect(6, y - 2, 25, y + 3, (0x1E, 0x5A, 0xA0))
        ink = WHITE if chosen else NAVY
        p.rect(8, y, 10, y + 1, ink)
        p.rect(13, y, 23 - 3 * row, y + 1, ink)
    return p


def harbor_icon():
    """32 x 32: a globe of meridians and parallels on a sea blue, the web client's sign."""
    p = Picture(32, 32, (0x10, 0x60, 0x70))
    for y in range(32):
        for x in range(32):
            dx, dy = x - 15.5, y - 15.5
            d2 = dx * dx + dy * dy
            if d2 <= 12.5 * 12.5:
                p.pixels[y][x] = (0x40, 0x90, 0xD0)
                on_parallel = round(dy) % 6 == 0
                on_meridian = abs(dx) < 0.6 or abs(dx * dx / (12.5 * 12.5 - dy * dy + 1e-9) - 0.25) < 0.04
                if on_parallel or on_meridian or d2 >= 11.6 * 11.6:
                    p.pixels[y][x] = (0xF0, 0xF0, 0xF0)
    return p


def prism_toolbox():
    """16 x 15 on the button face: a navy film frame with a light lens, the viewer control."""
    p = Picture(16, 15, FACE)
    p.rect(1, 1, 14, 13, NAVY)
    for x in range(2, 14, 3):
        p.put(x, 2, FACE)
        p.put(x, 12, FACE)
    p.ring(7.5, 7, 3.6, 2.2, LIGHT)
    p.line(10, 9.5, 12, 11.5, LIGHT, 1)
    return p


def ferry_toolbox():
    """16 x 15 on the button face: an arrow rising from a tray, the upload control."""
    p = Picture(16, 15, FACE)
    p.rect(2, 10, 13, 13, NAVY)
    p.rect(4, 11, 11, 12, LIGHT)
    p.rect(7, 3, 8, 9, NAVY)
    for k in range(4):
        p.rect(7 - k, 1 + k, 8 + k, 1 + k, NAVY)
    return p


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    write("scrivo/editor/res/special-char-settings.bmp", special_char_settings().bmp())
    write("optic/res/optic.ico", optic_icon().ico())
    write("sundry/res/sundry.ico", sundry_icon().ico())
    write("harbor/app/res/harbor.ico", harbor_icon().ico())
    write("prism/control/res/toolbox.bmp", prism_toolbox().bmp())
    write("ftp/control/res/toolbox.bmp", ferry_toolbox().bmp())
