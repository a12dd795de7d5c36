"""The Direct3D 9 device on Wine: the cleared picture, and a missing interface."""

import pytest

from harness.display import Display
from harness.pictures import close_color


def test_background_is_cleared_to_black_and_the_program_exits_zero_on_close(game):
    # The default picture has a quad in the middle; the corners are background.
    def corner_points(image):
        return ((3, 3), (image.width - 4, 3), (3, image.height - 4),
                (image.width - 4, image.height - 4))

    def corners_black(image):
        return all(close_color(image.pixel(x, y), (0, 0, 0)) for x, y in corner_points(image))

    image = game.wait_for_client(corners_black)
    for x, y in corner_points(image):
        game.expect(x - 1, y - 1, 3, 3)
    assert corners_black(image), "the background is not black: %r" % (
        [image.pixel(x, y) for x, y in corner_points(image)],)
    assert game.box(0)["box"] is False
    assert game.running()
    game.close()
    assert game.exit_code() == 0


@pytest.fixture
def screen_without_glx():
    with Display("-extension", "GLX") as display:
        yield display


# The display comes first, so that it goes after the game, and is still there
# for the picture of a failure.
def test_without_glx_the_missing_interface_is_reported_once_and_the_program_ends(
        screen_without_glx, launch):
    game = launch(display=screen_without_glx)
    window = game.window()
    box = game.box()
    assert box["box"], "no message box appeared"
    assert box["caption"] == "No D3D9 Interface", box
    assert box["text"] == "DirectX failed to create a Direct3D9 interface", box
    assert box["icon"] == "error", box
    assert box["owner"] == window["hwnd"], "the box is not owned by the main window"
    game.check_box_drawn(box)
    game.press_ok()
    assert game.exit_code() == 0
    assert game.box(0)["box"] is False
