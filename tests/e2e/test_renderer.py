"""The Direct3D 9 device on Wine: the cleared picture, and a missing interface."""

import pytest

from harness.display import Display
from harness.pictures import close_color, quad_bounds, quad_shown


@pytest.mark.both_stacks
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


# A fragment shader of one colour whose channels are whole eighths of 255:
# each stack must draw it exactly, with no rounding between them.
FLAT_SHADER = "float4 main() : COLOR0 { return float4(0.2, 0.4, 0.6, 1.0); }\n"
FLAT_COLOUR = (51, 102, 153)


@pytest.mark.both_stacks
def test_the_quad_is_drawn_in_exactly_the_colour_that_its_shader_returns(launch):
    game = launch(files={"data/Quad.ps.hlsl": FLAT_SHADER})
    game.window()
    image = game.wait_for_client(quad_shown)
    bounds = quad_bounds(image)
    assert bounds, "no quad on the screen"
    left, top, right, bottom = bounds
    game.expect(left, top, right - left + 1, bottom - top + 1)
    inside = {image.pixel(x, y) for x in range(left + 1, right) for y in range(top + 1, bottom)}
    assert inside == {FLAT_COLOUR}, sorted(inside)[:8]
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


# DXVK without a Vulkan driver: its Direct3DCreate9 does not return null, as
# Direct3D 9 has a failed create do, but ends the process itself. So the
# program has no chance to say "No D3D9 Interface" (the README says so).
# What the user sees is a window that goes, an exit code that is not 0, and
# nothing left running.
@pytest.mark.parametrize("d3d9", ["dxvk"], indirect=True)
def test_on_dxvk_without_a_vulkan_driver_the_program_ends_and_leaves_nothing(launch, tmp_path):
    missing = tmp_path / "no_driver.json"
    game = launch(env={"VK_ICD_FILENAMES": str(missing)})
    code = game.exit_code()
    assert code != 0, "the program ran on without Direct3D 9"
    assert game.box(0)["box"] is False
