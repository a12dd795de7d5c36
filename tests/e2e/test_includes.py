"""What a shader includes: found where the platform's compiler finds it, read
by the program under the rules of a shader source, and watched with it."""

import os

import pytest

from harness import game as harness_game, paths
from harness.pictures import TINT, check_picture, close_color, quad_shown
from materials import FRAGMENT_PREFIX, MIB, SHOWN_BOUND_S, TITLE, TWO_GIB, Watched, boxed_once, \
    centre, default_tint, folder_with, material, shader_past_its_cap
from promised import STAGE_OPENS

# The repository's fragment shader with its tint taken from a file beside it.
TINTED_BY_AN_INCLUDE = ('#include "tint.hlsl"\n'
                        "float3 g_colorModifier;\n"
                        "float4 main(float4 color : COLOR0) : COLOR0\n"
                        "{\n    return float4(color.rgb * g_colorModifier * TINT, color.a);\n}\n")
WHITE_TINT = "#define TINT float3(1.0, 1.0, 1.0)\n"
GREEN_TINT = "#define TINT float3(0.0, 1.0, 0.0)\n"
BROKEN_TINT = "#define TINT float3(1.0, 1.0, 1.0) * g_undeclared\n"


def including(name):
    return '#include "%s"\nfloat4 main() : COLOR0 { return float4(1, 1, 1, 1); }\n' % name


def green_quad(image):
    # The middle of the quad: the mean of its greys (125), tinted 255, 204, 153, then green.
    return quad_shown(image) and close_color(centre(image), (0, 100, 0), 10)


@pytest.mark.parametrize("files, start", [
    # The size that ended the program inside the platform's compiler.
    pytest.param({"data/Quad.ps.hlsl": including("Huge.hlsl"), "data/Huge.hlsl": TWO_GIB},
                 FRAGMENT_PREFIX + "data/Quad.ps.hlsl:\n" +
                 shader_past_its_cap("data/Huge.hlsl", TWO_GIB) + "\n", id="an_include_of_2_gib"),
    pytest.param({"data/Quad.ps.hlsl": including("Quad.ps.hlsl")},
                 FRAGMENT_PREFIX + "data/Quad.ps.hlsl:\ndata/Quad.ps.hlsl opens more than %d files "
                 "with its includes: does data/Quad.ps.hlsl include itself?\n" % STAGE_OPENS,
                 id="a_shader_that_includes_itself"),
    pytest.param({"data/Quad.ps.hlsl": including("Missing.hlsl")},
                 FRAGMENT_PREFIX + "data/Quad.ps.hlsl:\ncannot open data/Missing.hlsl: ",
                 id="a_missing_include"),
])
def test_a_refused_include_costs_one_box_that_names_it_and_the_program_runs_on(
        launch, tmp_path, files, start):
    game = launch(directory=folder_with(tmp_path, files), exe=paths.program())
    game.window()
    boxed_once(game, "No Fragment Shader", start)
    assert game.resident_bytes("VmHWM") < 256 * MIB, "the refused include was read"
    game.close()
    assert game.exit_code() == 0


def test_a_path_the_program_cannot_open_costs_the_compilers_box_without_the_compiler(
        launch, tmp_path):
    # The long form written with forward slashes: the program's own open
    # cannot open it, the platform's compiler would (and, at 2 GiB, end the
    # program).
    folder = folder_with(tmp_path, {"data/Huge.ps.hlsl": TWO_GIB})
    path = "\\\\?\\" + harness_game.windows_path(folder).replace("\\", "/") + "/data/Huge.ps.hlsl"
    with open(os.path.join(folder, "data", "DefaultMaterial.mat.lua"), "w") as out:
        out.write(material(ps=path))
    game = launch(directory=folder, exe=paths.program())
    game.window()
    box = boxed_once(game, "No Fragment Shader", FRAGMENT_PREFIX)
    # The prefix and the path, as the compiler's box for a path that it
    # cannot open has them, with no listing (the box cuts a long path).
    assert box["text"].replace("\n", "").startswith(FRAGMENT_PREFIX + path[:30]), box["text"]
    assert ":\n" not in box["text"], box["text"]
    assert game.resident_bytes("VmHWM") < 256 * MIB, "the file was read"
    game.close()
    assert game.exit_code() == 0


@pytest.fixture
def tinted(launch, tmp_path):
    """The program watching a fragment shader whose tint is in a file that
    it includes."""
    watched = Watched(launch, tmp_path, files={"data/Quad.ps.hlsl": TINTED_BY_AN_INCLUDE,
                                               "data/tint.hlsl": WHITE_TINT})
    assert default_tint(watched.game.wait_for_client(default_tint))
    return watched


def test_a_saved_include_shows_a_broken_one_keeps_the_picture_and_says_why(tinted):
    game = tinted.game
    tinted.write("tint.hlsl", GREEN_TINT)
    image = game.wait_for_client(green_quad, SHOWN_BOUND_S)
    assert green_quad(image), "the include's change did not show within %.1f s: %r" % (
        SHOWN_BOUND_S, centre(image))
    assert tinted.title() == TITLE

    title = tinted.save_broken("tint.hlsl", BROKEN_TINT, green_quad)
    assert title.startswith(TITLE + " - fragment shader: "), title
    assert "g_undeclared" in title, title

    tinted.save_mended("tint.hlsl", WHITE_TINT)
    game.close()
    assert game.exit_code() == 0


def test_a_save_that_includes_a_file_of_2_gib_costs_the_title_and_the_program_runs_on(tinted):
    game = tinted.game
    huge = tinted.path("Huge.hlsl")
    open(huge, "w").close()
    os.truncate(huge, TWO_GIB)
    tinted.write("Quad.ps.hlsl", including("Huge.hlsl"))
    title = tinted.wait_for_title(lambda t: t != TITLE)
    assert title == (TITLE + " - fragment shader: " +
                     shader_past_its_cap("data/Huge.hlsl", TWO_GIB)), title
    assert tinted.answers(), "the window did not answer after the save"
    assert default_tint(game.client()), "the save did not keep the last good picture"
    assert game.resident_bytes("VmHWM") < 256 * MIB, "the include was read"
    game.close()
    assert game.exit_code() == 0


def test_after_a_save_that_filled_the_state_an_honest_save_shows(tinted):
    game = tinted.game
    honest = tinted.read("DefaultMaterial.mat.lua")
    tinted.write("DefaultMaterial.mat.lua",
                 "hoard = {} for i = 1, 1e10 do hoard[i] = i end\n" + honest)
    title = tinted.wait_for_title(lambda t: t != TITLE)
    assert title == TITLE + " - material: not enough memory", title

    # A counter kept in a global starts again at each run: the same text
    # saved twice gives the same colour.
    counted = ("count = (count or 0) + 1\n"
               + honest.replace("{ 255, 204, 153 }", "{ 0, 255 * count, 0 }"))
    for run in range(1, 3):
        tinted.write("DefaultMaterial.mat.lua", counted)
        assert tinted.wait_until(lambda: tinted.said("Reloaded the material") == run, 3), run
        assert tinted.wait_for_title(lambda t: t == TITLE) == TITLE
        image = game.wait_for_client(lambda i: quad_shown(i) and close_color(
            centre(i), (0, 125, 0), 10), 2)
        assert close_color(centre(image), (0, 125, 0), 10), (run, centre(image))
    game.close()
    assert game.exit_code() == 0


# Notepad saves UTF-8 with a byte order mark first: the compiler is given
# each file without it, the source and what it includes alike.
BOM = b"\xef\xbb\xbf"


@pytest.mark.parametrize("files", [
    pytest.param({"data/Quad.ps.hlsl": BOM + TINTED_BY_AN_INCLUDE.encode(),
                  "data/tint.hlsl": WHITE_TINT}, id="the_source"),
    pytest.param({"data/Quad.ps.hlsl": TINTED_BY_AN_INCLUDE,
                  "data/tint.hlsl": BOM + WHITE_TINT.encode()}, id="an_include"),
])
def test_a_file_saved_with_a_byte_order_mark_builds(launch, files):
    game = launch(files=files)
    game.window()
    check_picture(game, TINT)
    assert game.next_box() is None, "a box for a shader that builds"
    game.close()
    assert game.exit_code() == 0


@pytest.mark.parametrize("name, text", [
    pytest.param("tint.hlsl", GREEN_TINT, id="an_include"),
    pytest.param("Quad.ps.hlsl", TINTED_BY_AN_INCLUDE.replace("* TINT", "* float3(0, 1, 0)"),
                 id="the_source"),
])
def test_a_save_with_a_byte_order_mark_shows(tinted, name, text):
    game = tinted.game
    with open(tinted.path(name), "wb") as out:
        out.write(BOM + text.encode())
    image = game.wait_for_client(green_quad, SHOWN_BOUND_S)
    assert green_quad(image), "the save did not show within %.1f s: %r, title %r" % (
        SHOWN_BOUND_S, centre(image), tinted.title())
    assert tinted.title() == TITLE
    game.close()
    assert game.exit_code() == 0
