"""The Direct3D 9 device on Wine: the cleared picture, and a missing interface."""

from harness import Display, Game, close_colour


def all_pixels(image, predicate, step=7):
    return all(predicate(image.pixel(x, y))
               for y in range(0, image.height, step) for x in range(0, image.width, step))


def test_background_is_cleared_to_black_and_the_program_exits_zero_on_close():
    with Game() as game:
        game.window()
        # The default picture has a quad in the middle; the corners are background.
        def corners_black(image):
            return all(close_colour(image.pixel(x, y), (0, 0, 0))
                       for x, y in ((3, 3), (image.width - 4, 3), (3, image.height - 4),
                                    (image.width - 4, image.height - 4)))
        image = game.wait_for_client(corners_black)
        assert corners_black(image), "the background is not black: %r" % (image.pixel(3, 3),)
        assert game.box(300)["box"] is False
        assert game.running()
        game.close()
        assert game.exit_code() == 0


def test_without_glx_the_missing_interface_is_reported_once_and_the_program_ends():
    with Display("-extension", "GLX") as display, Game(display=display) as game:
        window = game.window()
        box = game.box()
        assert box["box"], "no message box appeared"
        assert box["caption"] == "No D3D9 Interface", box
        assert box["text"] == "DirectX failed to create a Direct3D9 interface", box
        assert box["icon"] == "error", box
        assert box["owner"] == window["hwnd"], "the box is not owned by the main window"
        game.press_ok()
        assert game.exit_code() == 0
        assert game.box(0)["box"] is False
