#!/usr/bin/env python3
"""Writes a generated chest CT series (a phantom, no patient) as DICOM files.

    make-ct-study.py FOLDER [SLICES] [SIZE]

Each slice is an explicit little-endian CT image of SIZE x SIZE (default 256) 16-bit signed
pixels with rescale -1024 and a soft-tissue window: a body outline, both lungs, the heart, the
aorta, the spine and the ribs, changing a little from slice to slice (default 12 slices).
"""
import math
import os
import struct
import sys

STUDY_UID = "1.2.826.0.1.3680043.9.7433.2"
SERIES_UID = STUDY_UID + ".1"
CT_IMAGE = "1.2.840.10008.5.1.4.1.1.2"
EXPLICIT_LE = "1.2.840.10008.1.2.1"


def element(group, elem, vr, value):
    if isinstance(value, str):
        data = value.encode("ascii")
        if len(data) % 2:
            data += b"\0" if vr == "UI" else b" "
    else:
        data = value
        if len(data) % 2:
            data += b"\0"
    head = struct.pack("<HH", group, elem) + vr.encode("ascii")
    if vr in ("OB", "OW", "SQ", "UN", "UT"):
        return head + b"\0\0" + struct.pack("<I", len(data)) + data
    return head + struct.pack("<H", len(data)) + data


def us(value):
    return struct.pack("<H", value)


def inside(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def hounsfield(x, y, z):
    """The phantom's value at (x, y) in [-1, 1] on slice fraction z in [0, 1]."""
    if not inside(x, y, 0.0, 0.05, 0.88, 0.62):
        return -1000
    value = 40  # soft tissue
    if not inside(x, y, 0.0, 0.05, 0.83, 0.57):
        value = -90  # the fat under the skin
    for side in (-1, 1):
        if inside(x, y, side * 0.40, 0.0, 0.30 + 0.03 * z, 0.42):
            value = -850
            # vessels in the lungs
            if (int((x + 2) * 37) * 7 + int((y + 2) * 41) * 13) % 97 == 0:
                value = 30
    heart_r = 0.22 + 0.06 * math.sin(z * math.pi)
    if inside(x, y, 0.08, 0.10, heart_r, heart_r * 0.85):
        value = 50
    if inside(x, y, -0.05, -0.18, 0.07, 0.07):
        value = 200  # the aorta, with contrast
    if inside(x, y, 0.0, 0.45, 0.11, 0.10):
        value = 700 if not inside(x, y, 0.0, 0.45, 0.07, 0.06) else 250  # vertebra
    # ribs: small bones along the body's edge, none in front
    for k in range(-5, 6):
        if k == 0:
            continue
        a = k * 0.28 + math.pi / 2
        if inside(x, y, 0.78 * math.cos(a), 0.05 + 0.52 * math.sin(a), 0.035, 0.035):
            value = 600
    return value


def write_slice(folder, index, count, size):
    z = index / max(1, count - 1)
    pixels = bytearray()
    for row in range(size):
        y = (row + 0.5) / size * 2 - 1
        for col in range(size):
            x = (col + 0.5) / size * 2 - 1
            pixels += struct.pack("<h", hounsfield(x, y, z) + 1024)
    spacing = 350.0 / size
    position = -100.0 + index * 5.0
    instance = "%s.%d" % (SERIES_UID, index + 1)
    meta_body = (element(0x0002, 0x0001, "OB", b"\0\1") + element(0x0002, 0x0002, "UI", CT_IMAGE) +
                 element(0x0002, 0x0003, "UI", instance) + element(0x0002, 0x0010, "UI", EXPLICIT_LE) +
                 element(0x0002, 0x0012, "UI", "1.2.826.0.1.3680043.9.7433.9"))
    meta = element(0x0002, 0x0000, "UL", struct.pack("<I", len(meta_body))) + meta_body
    data = b"".join([
        element(0x0008, 0x0008, "CS", "ORIGINAL\\PRIMARY\\AXIAL"),
        element(0x0008, 0x0016, "UI", CT_IMAGE),
        element(0x0008, 0x0018, "UI", instance),
        element(0x0008, 0x0020, "DA", "20261217"),
        element(0x0008, 0x0030, "TM", "093000"),
        element(0x0008, 0x0050, "SH", "CT20261217001"),
        element(0x0008, 0x0060, "CS", "CT"),
        element(0x0008, 0x0080, "LO", "Sample Hospital"),
        element(0x0008, 0x1030, "LO", "CT CHEST"),
        element(0x0008, 0x103E, "LO", "Chest 5mm"),
        element(0x0010, 0x0010, "PN", "SAMPLE^PHANTOM"),
        element(0x0010, 0x0020, "LO", "P0001"),
        element(0x0010, 0x0030, "DA", "19700101"),
        element(0x0010, 0x0040, "CS", "O"),
        element(0x0018, 0x0050, "DS", "5"),
        element(0x0020, 0x000D, "UI", STUDY_UID),
        element(0x0020, 0x000E, "UI", SERIES_UID),
        element(0x0020, 0x0010, "SH", "1"),
        element(0x0020, 0x0011, "IS", "1"),
        element(0x0020, 0x0013, "IS", str(index + 1)),
        element(0x0020, 0x0032, "DS", "-175\\-175\\%g" % position),
        element(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0"),
        element(0x0020, 0x1041, "DS", "%g" % position),
        element(0x0028, 0x0002, "US", us(1)),
        element(0x0028, 0x0004, "CS", "MONOCHROME2"),
        element(0x0028, 0x0010, "US", us(size)),
        element(0x0028, 0x0011, "US", us(size)),
        element(0x0028, 0x0030, "DS", "%.4f\\%.4f" % (spacing, spacing)),
        element(0x0028, 0x0100, "US", us(16)),
        element(0x0028, 0x0101, "US", us(16)),
        element(0x0028, 0x0102, "US", us(15)),
        element(0x0028, 0x0103, "US", us(1)),
        element(0x0028, 0x1050, "DS", "40"),
        element(0x0028, 0x1051, "DS", "400"),
        element(0x0028, 0x1052, "DS", "-1024"),
        element(0x0028, 0x1053, "DS", "1"),
        element(0x7FE0, 0x0010, "OW", bytes(pixels)),
    ])
    path = os.path.join(folder, "CT%03d.dcm" % (index + 1))
    with open(path, "wb") as out:
        out.write(b"\0" * 128 + b"DICM" + meta + data)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 12
    size = int(sys.argv[3]) if len(sys.argv) > 3 else 256
    if not 1 <= count <= 200 or not 16 <= size <= 1024:
        sys.exit("SLICES must be 1 to 200 and SIZE 16 to 1024")
    os.makedirs(folder, exist_ok=True)
    for index in range(count):
        write_slice(folder, index, count, size)
    print("%d slices of %d x %d in %s" % (count, size, size, folder))


if __name__ == "__main__":
    main()
