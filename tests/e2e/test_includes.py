"""What a shader includes: found where the platform's compiler finds it, read
by the program under the rules of a shader source, and watched with it."""

import os

import pytest

from harness import game as harness_game, paths
from harness.pictures import TINT, check_picture, close_color, quad_shown
from materials import FRAGMENT_PREFIX, MIB, SHOWN_BOUND_S, TITLE, TWO_GIB, Watched, boxed_once, \
    GREEN_TINT, WHITE_TINT, centre, default_tint, folder_with, green_tint, material, \
    shader_past_its_cap, tinted_by
from promised import STAGE_OPENS

# The repository's fragment shader with its tint taken from a file beside it.
TINTED_BY_AN_INCLUDE = tinted_by("tint.hlsl")


def including(name):
    return '#include "%s"\nfloat4 main() : COLOR0 { return float4(1, 1, 1, 1); }\n' % name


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


def test_a_long_form_path_of_forward_slashes_is_read_by_the_programs_own_rules(
        launch, tmp_path):
    # The long form written with forward slashes. Windows takes no slash in
    # it, so the program cannot open it and the compiler, which can, is not
    # given it; Wine takes them, so the program opens it and refuses it for
    # its size. Either way nothing reads the 2 GiB.
    folder = folder_with(tmp_path, {"data/Huge.ps.hlsl": TWO_GIB})
    path = "\\\\?\\" + harness_game.windows_path(folder).replace("\\", "/") + "/data/Huge.ps.hlsl"
    with open(os.path.join(folder, "data", "DefaultMaterial.mat.lua"), "w") as out:
        out.write(material(ps=path))
    game = launch(directory=folder, exe=paths.program())
    game.window()
    box = boxed_once(game, "No Fragment Shader", "The fragment shader's source ")
    # The program's own refusal, not the compiler's box; the box breaks the
    # long path across rows, and cuts the line somewhere after it.
    assert box["text"].replace("\n", "").startswith(
        "The fragment shader's source " + path[:60]), box["text"]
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


# Notepad saves UTF-8 with a byte order mark first, and its "Unicode" as
# UTF-16 after a mark: the compiler is given each file as UTF-8 without it,
# the source and what it includes alike.
BOM = b"\xef\xbb\xbf"


def utf16(text, order):
    return (b"\xff\xfe" if order == "little" else b"\xfe\xff") + text.encode(
        "utf-16-le" if order == "little" else "utf-16-be")


# Each way a file may be saved, as (id, the bytes of a text).
ENCODINGS = [
    ("utf8_with_its_mark", lambda text: BOM + text.encode()),
    ("utf16_little_endian", lambda text: utf16(text, "little")),
    ("utf16_big_endian", lambda text: utf16(text, "big")),
]


@pytest.mark.parametrize("which", ["the_source", "an_include"])
@pytest.mark.parametrize("encoded", [e for _, e in ENCODINGS], ids=[i for i, _ in ENCODINGS])
def test_a_file_saved_with_a_byte_order_mark_builds(launch, which, encoded):
    files = {"data/Quad.ps.hlsl": TINTED_BY_AN_INCLUDE, "data/tint.hlsl": WHITE_TINT}
    name = "data/Quad.ps.hlsl" if which == "the_source" else "data/tint.hlsl"
    files[name] = encoded(files[name])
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
@pytest.mark.parametrize("encoded", [e for _, e in ENCODINGS], ids=[i for i, _ in ENCODINGS])
def test_a_save_with_a_byte_order_mark_shows(tinted, name, text, encoded):
    game = tinted.game
    with open(tinted.path(name), "wb") as out:
        out.write(encoded(text))
    image = game.wait_for_client(green_tint, SHOWN_BOUND_S)
    assert green_tint(image), "the save did not show within %.1f s: %r, title %r" % (
        SHOWN_BOUND_S, centre(image), tinted.title())
    assert tinted.title() == TITLE
    game.close()
    assert game.exit_code() == 0


# A mark anywhere but at the start, which the compiler would take for text,
# is named with its file and line: in the box at start-up, in the title on
# a save.
MIDDLE_MARK = ": a byte order mark (U+FEFF) after the start of the file, which the compiler " \
              "reads as text"
# The tint with a mark between its two lines, and none at its start.
MARKED_TINT = b"// The tint.\n" + BOM + WHITE_TINT.encode()


def test_a_mark_in_the_middle_of_an_include_is_named_in_the_box(launch):
    game = launch(files={"data/Quad.ps.hlsl": TINTED_BY_AN_INCLUDE, "data/tint.hlsl": MARKED_TINT})
    box = boxed_once(game, "No Fragment Shader", FRAGMENT_PREFIX + "data/Quad.ps.hlsl:\n")
    assert box["text"].split("\n")[1] == "data/tint.hlsl:2" + MIDDLE_MARK, box["text"]
    game.close()
    assert game.exit_code() == 0


def test_a_mark_in_the_middle_of_a_saved_source_is_named_in_the_title(tinted):
    game = tinted.game
    with open(tinted.path("Quad.ps.hlsl"), "wb") as out:
        out.write(TINTED_BY_AN_INCLUDE.encode().replace(b"float3 g_", BOM + b"float3 g_"))
    title = tinted.wait_for_title(lambda t: t != TITLE)
    assert title == TITLE + " - fragment shader: data/Quad.ps.hlsl:2" + MIDDLE_MARK, title
    assert default_tint(game.client()), "the save did not keep the last good picture"
    game.close()
    assert game.exit_code() == 0
