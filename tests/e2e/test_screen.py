"""The harness's own screen reading: the pixels that a program draws come
out as the red, green and blue that it drew, and a display that is not
there is an error, not an empty picture."""

import pytest

from harness import paths, screen
from harness.pictures import quad_bounds

# What the stand-in paints its rectangle with (tools/probe/standin.cpp): three
# channels that differ, so that any other byte order reads another colour.
STANDIN_QUAD = (200, 120, 40)


def test_the_grab_reads_each_channel_where_the_program_drew_it(launch):
    game = launch(exe=paths.standin())
    game.window()
    image = game.wait_for_client(quad_bounds)
    left, top, right, bottom = quad_bounds(image)
    assert image.pixel((left + right) // 2, (top + bottom) // 2) == STANDIN_QUAD
    assert image.pixel(2, 2) == (0, 0, 0)
    # One pixel at a time, as the timings read them: the same channels.
    x, y, _, _ = game.window_info["client"]
    with screen.PixelReader(game.display) as reader:
        assert reader.pixel(x + (left + right) // 2, y + (top + bottom) // 2) == STANDIN_QUAD
        assert reader.pixel(x + 2, y + 2) == (0, 0, 0)
    game.close()
    assert game.exit_code() == 0


@pytest.mark.offscreen
def test_a_display_that_is_not_there_is_an_error():
    with pytest.raises(screen.GrabError, match="cannot open the X display ':9999'"):
        screen.grab(":9999")
    with pytest.raises(screen.GrabError, match="cannot open the X display ':9999'"):
        screen.PixelReader(":9999")
