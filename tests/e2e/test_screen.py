"""The harness's own screen reading: pixels of every layout the X server may
hand back come out as red, green and blue, and a display that is not there
is an error, not an empty picture."""

import pytest

from harness import screen

pytestmark = pytest.mark.offscreen

RED, GREEN, BLUE = 0xFF0000, 0x00FF00, 0x0000FF


def pixels(values, step, little_endian, padding=0):
    """One row of pixels as the server lays them out, with padding bytes at
    the end of the row."""
    order = "little" if little_endian else "big"
    return b"".join(value.to_bytes(step, order) for value in values) + b"\x00" * padding


@pytest.mark.parametrize("step, masks, little_endian, values", [
    # Xvfb's 24-bit TrueColor: four bytes a pixel, blue first in memory.
    pytest.param(4, (RED, GREEN, BLUE), True, [0x0A141E, 0xFF0080], id="32_bits_little_endian"),
    pytest.param(4, (RED, GREEN, BLUE), False, [0x0A141E, 0xFF0080], id="32_bits_big_endian"),
    pytest.param(3, (RED, GREEN, BLUE), True, [0x0A141E, 0xFF0080], id="24_bits"),
    # Red and blue swapped: the masks, not a fixed order, say where each is.
    pytest.param(4, (BLUE, GREEN, RED), True, [0x1E140A, 0x8000FF], id="blue_green_red"),
    # Masks that are not whole bytes take the slow path.
    pytest.param(4, (0xFF << 20, 0xFF << 10, 0xFF << 2), True,
                 [0x0A << 20 | 0x14 << 10 | 0x1E << 2, 0xFF << 20 | 0x80 << 2], id="odd_masks"),
])
def test_pixels_are_read_by_their_masks(step, masks, little_endian, values):
    padding = 5
    row = pixels(values, step, little_endian, padding)
    data = row + row[::-1]
    image = screen.image_from_pixels(data, 2, 1, len(row), 8 * step, masks, little_endian)
    assert (image.width, image.height) == (2, 1)
    assert [image.pixel(x, 0) for x in range(2)] == [(10, 20, 30), (255, 0, 128)]


def test_a_pixel_size_that_is_not_read_is_an_error():
    with pytest.raises(screen.GrabError, match="pixel size 16"):
        screen.image_from_pixels(b"\x00" * 4, 2, 1, 4, 16, (0xF800, 0x7E0, 0x1F), True)


def test_a_display_that_is_not_there_is_an_error():
    with pytest.raises(screen.GrabError, match="cannot open the X display ':9999'"):
        screen.grab(":9999")
