#!/usr/bin/env python3
"""Draws the project's three small PNG images of resources/ (no code reads them; they ride
along in the resource table). Run from the repository root: tools/resources/draw_images.py"""
import math
import struct
import zlib

SAMPLES = 4  # supersampling per axis, for smooth edges


def png(path, width, height, shade):
    """shade(x, y) -> (r, g, b, a) with x, y in [0, 1); written as 8-bit RGBA."""
    rows = []
    for py in range(height):
        row = bytearray([0])  # filter type: none
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / width
                    y = (py + (sy + 0.5) / SAMPLES) / height
                    r, g, b, a = shade(x, y)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [round(c / acc[3]) for c in acc[:3]]
            else:
                rgb = [0, 0, 0]
            row += bytes(rgb + [round(alpha * 255)])
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(b"".join(rows), 9)))
        f.write(chunk(b"IEND", b""))


ACCENT = (0x6A, 0x5E, 0xBF)
FACE = (0xF1, 0xEB, 0xFE)
INK = (0x1D, 0x1C, 0x1A)
RED = (0xB0, 0x2A, 0x22)
CLEAR = (0, 0, 0, 0)


def meter_logo(x, y):
    """A needle meter: a round plate, a scale arc with a red end and a needle."""
    dx, dy = x - 0.5, y - 0.62
    r = math.hypot(dx, dy)
    angle = math.atan2(dx, -dy)  # 0 at twelve o'clock, clockwise
    if math.hypot(x - 0.5, y - 0.5) > 0.48:
        return CLEAR
    if math.hypot(x - 0.5, y - 0.5) > 0.44:
        return ACCENT + (1.0,)
    if 0.30 < r < 0.33 and abs(angle) < 0.9:
        return (RED if angle > 0.45 else INK) + (1.0,)
    needle = -0.35
    along = dx * math.sin(needle) - dy * math.cos(needle)
    across = dx * math.cos(needle) + dy * math.sin(needle)
    if 0 <= along < 0.36 and abs(across) < 0.012:
        return INK + (1.0,)
    if r < 0.04:
        return INK + (1.0,)
    return FACE + (1.0,)


def butterfly(x, y):
    """Four elliptical wings around a slim body."""
    dx, dy = x - 0.5, y - 0.5
    if abs(dx) < 0.03 and abs(dy) < 0.3:
        return INK + (1.0,)
    wx = abs(dx) - 0.2
    upper = (wx / 0.19) ** 2 + ((dy + 0.14) / 0.2) ** 2 < 1
    lower = (wx / 0.14) ** 2 + ((dy - 0.18) / 0.14) ** 2 < 1
    if upper:
        return ACCENT + (1.0,)
    if lower:
        return (0x8E, 0x70, 0xDE, 1.0)
    return CLEAR


def crescent(x, y):
    """A crescent moon beside a small star, on a transparent ground."""
    ax, ay = x * 4.0, y  # image is four times as wide as high
    if math.hypot(ax - 0.5, ay - 0.5) < 0.42 and math.hypot(ax - 0.66, ay - 0.42) > 0.36:
        return ACCENT + (1.0,)
    bars = [(1.2, 3.8)]
    for left, right in bars:
        if left < ax < right and 0.44 < ay < 0.56:
            return FACE + (0.9,)
    return CLEAR


if __name__ == "__main__":
    png("resources/logo.png", 96, 96, meter_logo)
    png("resources/butterfly.png", 48, 48, butterfly)
    png("resources/nocterel-logo.png", 128, 32, crescent)
