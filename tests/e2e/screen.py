"""Reads the X screen with xwd and writes PNG files, with the standard library only."""

import os
import struct
import subprocess
import sys
import zlib


class Image:
    def __init__(self, width, height, rows):
        self.width = width
        self.height = height
        self.rows = rows  # one bytes object of R, G, B triples per line

    def pixel(self, x, y):
        row = self.rows[y]
        return tuple(row[3 * x:3 * x + 3])

    def crop(self, x, y, width, height):
        return Image(width, height, [row[3 * x:3 * (x + width)] for row in self.rows[y:y + height]])

    def save_png(self, path):
        raw = b"".join(b"\x00" + row for row in self.rows)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                      + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def _shift(mask):
    shift = 0
    while mask and not mask & 1:
        mask >>= 1
        shift += 1
    return shift


def parse_xwd(data):
    fields = struct.unpack(">25I", data[:100])
    header_size, _, _, _, width, height, _, byte_order, _, _, _, bits_per_pixel, \
        bytes_per_line, _, red_mask, green_mask, blue_mask, _, _, ncolors = fields[:20]
    offset = header_size + 12 * ncolors
    step = bits_per_pixel // 8
    if step not in (3, 4):
        raise ValueError("unsupported xwd pixel size %d" % bits_per_pixel)
    little = byte_order == 0
    # Byte positions of red, green and blue within a pixel, for the usual
    # 8-bit masks; anything else takes the slow path.
    positions = []
    for mask in (red_mask, green_mask, blue_mask):
        shift = _shift(mask)
        if mask >> shift != 0xFF or shift % 8:
            positions = None
            break
        byte = shift // 8
        positions.append(byte if little else step - 1 - byte)
    rows = []
    for y in range(height):
        line = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * step]
        out = bytearray(3 * width)
        if positions:
            for channel, byte in enumerate(positions):
                out[channel::3] = line[byte::step]
        else:
            for x in range(width):
                v = int.from_bytes(line[x * step:(x + 1) * step], "little" if little else "big")
                for channel, mask in enumerate((red_mask, green_mask, blue_mask)):
                    out[3 * x + channel] = (v & mask) >> _shift(mask)
        rows.append(bytes(out))
    return Image(width, height, rows)


def grab(display=None):
    env = dict(os.environ)
    if display:
        env["DISPLAY"] = display
    data = subprocess.run(["xwd", "-root", "-silent"], env=env, check=True,
                          stdout=subprocess.PIPE).stdout
    return parse_xwd(data)


if __name__ == "__main__":
    # screen.py OUT.png: saves the whole screen of $DISPLAY.
    grab().save_png(sys.argv[1])
