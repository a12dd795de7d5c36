"""Reads the X screen with xwd and writes PNG files, with the standard library only."""

import os
import struct
import subprocess
import sys
import time
import zlib

# xwd walks the window tree to learn each window's visual; a window that goes
# away meanwhile fails the whole grab with one of these. A new grab sees the
# tree as it is now.
VANISHED = (b"BadWindow", b"BadDrawable", b"BadMatch")
GRAB_ATTEMPTS = 5


class GrabError(RuntimeError):
    pass


class Image:
    def __init__(self, width, height, rows):
        self.width = width
        self.height = height
        self.rows = rows  # one bytes object of R, G, B triples per line

    def pixel(self, x, y):
        row = self.rows[y]
        return tuple(row[3 * x:3 * x + 3])

    def crop(self, x, y, width, height):
        """The part inside the image; a rectangle reaching past its edges is cut."""
        left, top = max(x, 0), max(y, 0)
        right, bottom = min(x + width, self.width), min(y + height, self.height)
        width, height = max(right - left, 0), max(bottom - top, 0)
        return Image(width, height,
                     [row[3 * left:3 * (left + width)] for row in self.rows[top:top + height]])

    def outlined(self, rectangles):
        """A copy with each (x, y, width, height, (r, g, b)) drawn as a
        one-pixel outline, clipped to the image."""
        rows = [bytearray(row) for row in self.rows]

        def put(x, y, color):
            if 0 <= x < self.width and 0 <= y < self.height:
                rows[y][3 * x:3 * x + 3] = bytes(color)

        for x, y, width, height, color in rectangles:
            for i in range(x, x + max(width, 1)):
                put(i, y, color)
                put(i, y + max(height, 1) - 1, color)
            for j in range(y, y + max(height, 1)):
                put(x, j, color)
                put(x + max(width, 1) - 1, j, color)
        return Image(self.width, self.height, [bytes(row) for row in rows])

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
    """The whole screen. A grab that a vanishing window spoilt is tried again,
    GRAB_ATTEMPTS times in all; any other failure ends it at once."""
    env = dict(os.environ)
    if display:
        env["DISPLAY"] = display
    for attempt in range(1, GRAB_ATTEMPTS + 1):
        result = subprocess.run(["xwd", "-root", "-silent"], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=30)
        if result.returncode == 0:
            return parse_xwd(result.stdout)
        error = result.stderr.decode(errors="replace").strip()
        if attempt == GRAB_ATTEMPTS or not any(word in result.stderr for word in VANISHED):
            raise GrabError("xwd failed (attempt %d of %d): %s" % (attempt, GRAB_ATTEMPTS, error))
        time.sleep(0.05 * attempt)


if __name__ == "__main__":
    # screen.py OUT.png [X Y WIDTH HEIGHT]: saves the screen of $DISPLAY, or
    # the part of it given.
    image = grab()
    if len(sys.argv) == 6:
        image = image.crop(*(int(value) for value in sys.argv[2:6]))
    image.save_png(sys.argv[1])
