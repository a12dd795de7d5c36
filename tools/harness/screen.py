"""Reads the X screen through Xlib and writes PNG files, with the standard library only."""

import ctypes
import ctypes.util
import os
import struct
import zlib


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


def image_from_pixels(data, width, height, bytes_per_line, bits_per_pixel, masks, little_endian):
    """An Image from the rows of a ZPixmap: 24 or 32 bits a pixel, with the
    given red, green and blue masks."""
    step = bits_per_pixel // 8
    if step not in (3, 4):
        raise GrabError("unsupported pixel size %d" % bits_per_pixel)
    # Byte positions of red, green and blue within a pixel, for the usual
    # 8-bit masks; anything else takes the slow path.
    positions = []
    for mask in masks:
        shift = _shift(mask)
        if mask >> shift != 0xFF or shift % 8:
            positions = None
            break
        byte = shift // 8
        positions.append(byte if little_endian else step - 1 - byte)
    rows = []
    for y in range(height):
        line = data[y * bytes_per_line: y * bytes_per_line + width * step]
        out = bytearray(3 * width)
        if positions:
            for channel, byte in enumerate(positions):
                out[channel::3] = line[byte::step]
        else:
            for x in range(width):
                v = int.from_bytes(line[x * step:(x + 1) * step],
                                   "little" if little_endian else "big")
                for channel, mask in enumerate(masks):
                    out[3 * x + channel] = (v & mask) >> _shift(mask)
        rows.append(bytes(out))
    return Image(width, height, rows)


class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as the masks.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


_ALL_PLANES = 0xFFFFFFFF
_Z_PIXMAP = 2
_LSB_FIRST = 0
_xlib = None
_x_errors = []
# Xlib's own handler ends the process on an X error; this one notes it.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
    lambda display, event: _x_errors.append(event) or 0)


def _library():
    global _xlib
    if _xlib is None:
        name = ctypes.util.find_library("X11") or "libX11.so.6"
        try:
            xlib = ctypes.CDLL(name)
        except OSError as error:
            raise GrabError("Xlib (%s) cannot be loaded: %s" % (name, error))
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        xlib.XDefaultScreen.argtypes = [ctypes.c_void_p]
        xlib.XRootWindow.restype = ctypes.c_ulong
        xlib.XRootWindow.argtypes = [ctypes.c_void_p, ctypes.c_int]
        xlib.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        xlib.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        xlib.XGetImage.restype = ctypes.POINTER(_XImage)
        xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                   ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        xlib.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        xlib.XSetErrorHandler(_ERROR_HANDLER)
        _xlib = xlib
    return _xlib


def grab(display=None):
    """The whole screen, as the X server shows it.

    One GetImage of the root window: what is on the screen, windows of every
    visual and their frames included. (xwd -root, which reads each window of
    another visual on its own and puts them together, showed some of Wine's
    message boxes as black.)"""
    name = display or os.environ.get("DISPLAY", "")
    xlib = _library()
    connection = xlib.XOpenDisplay(name.encode())
    if not connection:
        raise GrabError("cannot open the X display %r" % name)
    try:
        number = xlib.XDefaultScreen(connection)
        width = xlib.XDisplayWidth(connection, number)
        height = xlib.XDisplayHeight(connection, number)
        del _x_errors[:]
        pointer = xlib.XGetImage(connection, xlib.XRootWindow(connection, number), 0, 0, width,
                                 height, _ALL_PLANES, _Z_PIXMAP)
        if not pointer or _x_errors:
            raise GrabError("the X server %r gave no image of its screen" % name)
        try:
            image = pointer.contents
            data = ctypes.string_at(image.data, image.bytes_per_line * image.height)
            return image_from_pixels(data, image.width, image.height, image.bytes_per_line,
                                     image.bits_per_pixel,
                                     (image.red_mask, image.green_mask, image.blue_mask),
                                     image.byte_order == _LSB_FIRST)
        finally:
            xlib.XDestroyImage(pointer)
    finally:
        xlib.XCloseDisplay(connection)
