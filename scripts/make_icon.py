#!/usr/bin/env python3
"""Draws the launcher's window icon (resources/icon.ico): a blue rounded square holding a
white upward chevron. PNG-compressed ICO images at 16, 32, 48 and 256 pixels."""
import math
import struct
import sys
import zlib


def draw(size):
    pixels = bytearray()
    radius = size * 0.22
    for y in range(size):
        pixels.append(0)  # PNG filter type: none
        for x in range(size):
            cx, cy = x + 0.5, y + 0.5
            # Rounded square mask with one pixel of anti-aliasing.
            dx = max(radius - cx, cx - (size - radius), 0)
            dy = max(radius - cy, cy - (size - radius), 0)
            outside = math.hypot(dx, dy) - radius
            alpha = max(0.0, min(1.0, 0.5 - outside))
            t = cy / size
            r, g, b = int(30 + 20 * t), int(110 + 40 * t), int(230 - 30 * t)
            # Chevron: two thick strokes meeting at the top centre.
            u, v = cx / size, cy / size
            stroke = 0.09
            on_chevron = False
            if 0.28 <= v <= 0.78:
                for side in (-1, 1):
                    ex = 0.5 + side * (v - 0.28) * 0.62
                    if abs(u - ex) < stroke and (u - 0.5) * side >= -stroke * 0.5:
                        on_chevron = True
            if on_chevron:
                r, g, b = 255, 255, 255
            pixels += bytes((r, g, b, int(alpha * 255)))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(pixels), 9)) + chunk(b"IEND", b""))


def main(path):
    sizes = (16, 32, 48, 256)
    images = [draw(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "resources/icon.ico")
