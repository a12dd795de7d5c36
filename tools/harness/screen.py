"""Reads the X screen, through Pillow (Debian's python3-pil), and writes PNG files."""

import os

from PIL import Image as _Pillow
from PIL import ImageGrab

from harness import HarnessError


class GrabError(HarnessError):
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

    def colors(self, limit=16):
        """The distinct colours in the image, at most limit of them."""
        found = set()
        for row in self.rows:
            found.update(row[i:i + 3] for i in range(0, len(row), 3))
            if len(found) >= limit:
                break
        return sorted(tuple(color) for color in found)[:limit]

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
        _Pillow.frombytes("RGB", (self.width, self.height), b"".join(self.rows)).save(path, "PNG")


def grab(display=None):
    """The whole screen, as the X server shows it: one GetImage of the root
    window, with what is on the screen, windows of every visual and their
    frames included. (xwd -root, which reads each window of another visual on
    its own and puts them together, showed some of Wine's message boxes as
    black.)"""
    name = display or os.environ.get("DISPLAY", "")
    try:
        picture = ImageGrab.grab(xdisplay=name).convert("RGB")
    except OSError as error:
        raise GrabError("cannot open the X display %r: %s" % (name, error))
    width, height = picture.size
    data = picture.tobytes()
    line = 3 * width
    return Image(width, height, [data[y * line:(y + 1) * line] for y in range(height)])
