"""Reads the X screen, through Pillow (Debian's python3-pil), and writes PNG
files; reads single pixels through libX11 itself, at once."""

import ctypes
import ctypes.util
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


class _XImage(ctypes.Structure):
    # The head of Xlib's XImage, as far as its masks and its functions.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong),
                ("blue_mask", ctypes.c_ulong), ("obdata", ctypes.c_void_p),
                ("create_image", ctypes.c_void_p),
                ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)),
                ("get_pixel", ctypes.CFUNCTYPE(ctypes.c_ulong, ctypes.c_void_p, ctypes.c_int,
                                               ctypes.c_int))]


_Z_PIXMAP = 2
_ALL_PLANES = 0xFFFFFFFF


def _channel(value, mask):
    shift = (mask & -mask).bit_length() - 1
    return ((value & mask) >> shift) * 255 // (mask >> shift)


class PixelReader:
    """One pixel of the screen at a time, a twentieth of a millisecond each
    over one connection to the X server, where a grab through Pillow opens a
    connection of its own and takes some 20 ms: for timing what reaches the
    screen. Used as a context, which closes the connection."""

    def __init__(self, display=None):
        name = (display or os.environ.get("DISPLAY", "")).encode()
        library = ctypes.util.find_library("X11")
        if not library:
            raise GrabError("libX11 was not found")
        self._x = x = ctypes.CDLL(library)
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._display = x.XOpenDisplay(name)
        if not self._display:
            raise GrabError("cannot open the X display %r" % name.decode())
        self._root = x.XDefaultRootWindow(self._display)

    def pixel(self, x, y):
        """The (r, g, b) of the screen at x, y."""
        image = self._x.XGetImage(self._display, self._root, x, y, 1, 1, _ALL_PLANES, _Z_PIXMAP)
        if not image:
            raise GrabError("no pixel at %d, %d" % (x, y))
        fields = image.contents
        value = fields.get_pixel(image, 0, 0)
        color = tuple(_channel(value, mask) for mask in
                      (fields.red_mask, fields.green_mask, fields.blue_mask))
        fields.destroy_image(image)
        return color

    def close(self):
        if self._display:
            self._x.XCloseDisplay(self._display)
            self._display = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
