"""Editing while the program runs: a saved shader or material shows at once,
a broken save keeps the last good picture and says why in the title."""

import os
import re
import shutil
import threading
import time

import pytest

from harness import paths, saves
from harness.pictures import close_color, quad_bounds, quad_shown
from materials import GREEN_TINT, MIB, QUIET_S, SHOWN_BOUND_S, TITLE, WHITE_TINT, Watched, centre, \
    default_tint, green, green_tint, material, tinted_by
from promised import SETTLE_SECONDS

GREEN_SHADER = "float4 main() : COLOR0\n{\n    return float4(0.0, 1.0, 0.0, 1.0);\n}\n"
# The error is on line 3: a name that nothing declares.
BROKEN_SHADER = "float4 main() : COLOR0\n{\n    return float4(0.0, 1.0, 0.0, 1.0) * g_missing;\n}\n"
# An include whose tint names what nothing declares.
BROKEN_TINT = "#define TINT float3(1.0, 1.0, 1.0) * g_undeclared\n"
# Slow comparisons of long strings: stopped by the 2 s bound.
RUNAWAY_MATERIAL = ("local s = '\\0' for i = 1, 17 do s = s .. s end\n"
                    "while true do local x = s < s end\n")


@pytest.fixture
def watched(launch, tmp_path):
    return Watched(launch, tmp_path)


@pytest.mark.parametrize("files, name, new_text, shown, broken_text, refusal", [
    pytest.param(None, "Quad.ps.hlsl", GREEN_SHADER, green, BROKEN_SHADER,
                 re.escape(TITLE + " - fragment shader: data/Quad.ps.hlsl:3:") + r"\d+: .+",
                 id="the_fragment_shader"),
    # The tint in a file that the fragment shader includes.
    pytest.param({"data/Quad.ps.hlsl": tinted_by("tint.hlsl"), "data/tint.hlsl": WHITE_TINT},
                 "tint.hlsl", GREEN_TINT, green_tint, BROKEN_TINT,
                 re.escape(TITLE + " - fragment shader: ") + ".*g_undeclared.*",
                 id="an_include"),
])
@pytest.mark.both_stacks
def test_a_saved_file_shows_a_broken_one_keeps_the_picture_a_mended_one_returns(
        launch, tmp_path, files, name, new_text, shown, broken_text, refusal):
    watched = Watched(launch, tmp_path, files=files)
    game = watched.game
    original = watched.read(name)
    assert default_tint(game.wait_for_client(default_tint))

    watched.write(name, new_text)
    image = game.wait_for_client(shown, SHOWN_BOUND_S)
    assert shown(image), "the saved %s did not show within %.1f s: %r" % (
        name, SHOWN_BOUND_S, centre(image))
    assert watched.title() == TITLE

    title = watched.save_broken(name, broken_text, shown)
    assert re.fullmatch(refusal, title, re.DOTALL), title
    assert watched.said("DirectX failed to compiled the fragment shader") == 1

    watched.save_mended(name, original)
    game.close()
    assert game.exit_code() == 0


def test_a_new_colour_in_the_material_applies_at_once(watched):
    game = watched.game
    assert default_tint(game.wait_for_client(default_tint))
    watched.write("DefaultMaterial.mat.lua", watched.read("DefaultMaterial.mat.lua").replace(
        "{ 255, 204, 153 }", "{ 0, 255, 0 }"))

    def tinted_green(image):
        return quad_shown(image) and close_color(centre(image), (0, 125, 0), 10)

    image = game.wait_for_client(tinted_green, SHOWN_BOUND_S)
    assert tinted_green(image), centre(image)
    assert watched.title() == TITLE


def test_a_shader_path_that_the_material_changes_to_is_watched_and_the_old_one_is_not(watched):
    game = watched.game
    assert default_tint(game.wait_for_client(default_tint))
    watched.write("Other.ps.hlsl", GREEN_SHADER)
    watched.write("DefaultMaterial.mat.lua", watched.read("DefaultMaterial.mat.lua").replace(
        '"data/Quad.ps.hlsl"', '"data/Other.ps.hlsl"'))
    assert green(game.wait_for_client(green, SHOWN_BOUND_S))

    watched.write("Other.ps.hlsl", GREEN_SHADER.replace("1.0, 0.0, 1.0", "0.0, 1.0, 1.0"))

    def blue(image):
        return quad_shown(image) and close_color(centre(image), (0, 0, 255))

    assert blue(game.wait_for_client(blue, SHOWN_BOUND_S))
    # The file it named before is no longer the fragment shader's.
    watched.write("Quad.ps.hlsl", BROKEN_SHADER)
    watched.looked_at()
    assert watched.title() == TITLE
    assert blue(game.client())


def test_a_rename_save_and_a_delete_then_create_are_each_taken_once(watched):
    game = watched.game
    reloaded = "Reloaded the fragment shader"
    assert default_tint(game.wait_for_client(default_tint))

    temporary = watched.path("Quad.ps.hlsl.tmp")
    with open(temporary, "w") as f:
        f.write(GREEN_SHADER)
    os.replace(temporary, watched.path("Quad.ps.hlsl"))
    assert watched.wait_until(lambda: watched.said(reloaded) == 1, SHOWN_BOUND_S)
    assert green(game.wait_for_client(green, SHOWN_BOUND_S))

    # Missing for longer than the slow look and the settle time together:
    # the missing file is waited for, not taken.
    os.remove(watched.path("Quad.ps.hlsl"))
    time.sleep(0.5)
    watched.write("Quad.ps.hlsl", GREEN_SHADER.replace("1.0, 0.0, 1.0", "0.0, 1.0, 1.0"))

    def blue(image):
        return quad_shown(image) and close_color(centre(image), (0, 0, 255))

    assert blue(game.wait_for_client(blue, SHOWN_BOUND_S))
    watched.looked_at()
    assert watched.said(reloaded) == 2
    assert watched.said("DirectX failed") == 0
    assert watched.title() == TITLE


def big_shader(colour, size=saves.PIECE_BYTES * 16):
    """A fragment shader of `size` bytes whose code comes last, after lines of
    comments: any part of it short of the whole does not build."""
    code = "float4 main() : COLOR0\n{\n    return float4(%s, 1.0);\n}\n" % colour
    line = "// " + "c" * 76 + "\n"
    filler = line * ((size - len(code)) // len(line))
    return filler + "/" * (size - len(code) - len(filler) - 1) + "\n" + code


# Saved in turns, each save a colour of its own.
TURNS = [("0.0, 1.0, 0.0", (0, 255, 0)), ("0.0, 0.0, 1.0", (0, 0, 255)),
         ("1.0, 0.0, 0.0", (255, 0, 0))]


@pytest.mark.parametrize("shape", saves.SHAPES)
@pytest.mark.cost(3)
def test_each_shape_of_an_editors_save_is_taken_once_and_never_half_written(watched, shape):
    game = watched.game
    reloaded, failed = "Reloaded the fragment shader", "DirectX failed"
    assert default_tint(game.wait_for_client(default_tint))
    # A busy machine may pause the writer past the settle time, and the save
    # is then two to any watcher: such a save shows, and the next turn
    # tries the shape again.
    for words, colour in TURNS:
        before = watched.said(reloaded), watched.said(failed)
        code = "float4 main() : COLOR0\n{\n    return float4(%s, 1.0);\n}\n" % words
        shader = big_shader(words) if shape == "in_pieces" else code
        _, longest = saves.save_timed(watched.path("Quad.ps.hlsl"), shader, shape)

        def shown(image, colour=colour):
            return quad_shown(image) and close_color(centre(image), colour)

        assert shown(game.wait_for_client(shown, SHOWN_BOUND_S)), "the save did not show"
        watched.looked_at()
        if longest < SETTLE_SECONDS:
            break
    else:
        pytest.fail("the writer was paused past the settle time in every turn")
    assert watched.said(reloaded) - before[0] == 1, "taken %d times" % (
        watched.said(reloaded) - before[0])
    assert watched.said(failed) == before[1], "a half-written file was taken"
    assert watched.title() == TITLE
    game.close()
    assert game.exit_code() == 0


RELOADS = 300
WARM_UP = 20


@pytest.mark.cost(30)
def test_300_reloads_leave_memory_handles_and_threads_flat(watched):
    game = watched.game
    reloaded = "Reloaded the fragment shader"
    assert default_tint(game.wait_for_client(default_tint))

    def reload(count):
        for _ in range(count):
            done = watched.said(reloaded) + 1
            watched.write("Quad.ps.hlsl", GREEN_SHADER.replace("0.0, 1.0", "0.%d, 1.0" % (
                done % 10)))
            assert watched.wait_until(lambda: watched.said(reloaded) == done, SHOWN_BOUND_S), \
                "reload %d did not come" % done

    # Measured after the first reloads, which load the compiler. Wine's heap
    # takes some 6 MiB more over the first few hundred compiles, broken or
    # not, as it did before the program was told of changes, then stays; a
    # reload that kept the shader that it replaced took 67 MiB over these.
    def steady_handles():
        # The fewest of a few counts: the watcher's thread holds a file or a
        # folder open for a moment at each look.
        counts = []
        for _ in range(5):
            counts.append(game.handles())
            time.sleep(0.02)
        return min(counts)

    reload(WARM_UP)
    before = game.resident_bytes(), steady_handles(), game.threads()
    reload(RELOADS - WARM_UP)
    after = game.resident_bytes(), steady_handles(), game.threads()
    print("resident %.1f -> %.1f MiB, handles %d -> %d, threads %d -> %d" % (
        before[0] / MIB, after[0] / MIB, before[1], after[1], before[2], after[2]))
    assert after[1] == before[1], "handles %d before, %d after" % (before[1], after[1])
    assert after[2] == before[2], "threads %d before, %d after" % (before[2], after[2])
    assert after[0] - before[0] < 8 * MIB, "resident memory grew %.1f MiB" % (
        (after[0] - before[0]) / MIB)
    assert watched.said("DirectX failed") == 0
    game.close()
    assert game.exit_code() == 0


@pytest.mark.alone
def test_the_quad_keeps_its_position_when_the_vertex_shader_is_reloaded_under_a_held_key(
        watched):
    game = watched.game
    image = game.wait_for_client(quad_shown)
    before = quad_bounds(image)
    # The same shader, drawing the quad at half its size about its own
    # centre: the reload shows in its size, the position in its centre.
    smaller = watched.read("Quad.vs.hlsl").replace("position * 0.25", "position * 0.125")
    assert smaller != watched.read("Quad.vs.hlsl")

    saver = threading.Timer(0.2, watched.write, ("Quad.vs.hlsl", smaller))
    saver.start()
    shortest, _ = game.hold_key("Right", 0.6)
    saver.join()
    assert watched.wait_until(lambda: watched.said("Reloaded the vertex shader") == 1,
                              SHOWN_BOUND_S)

    image = game.wait_for_client(quad_shown, 2)
    after = quad_bounds(image)
    width_before = before[2] - before[0]
    width_after = after[2] - after[0]
    assert abs(width_after - width_before / 2) <= 3, (before, after)
    # One unit a second is half the client area's width. Had the reload put
    # the quad back at the origin, it would have moved only for the time
    # after the reload.
    moved = (after[0] + after[2]) / 2 - (before[0] + before[2]) / 2
    least = 0.9 * shortest * image.width / 2
    assert moved >= least, "the quad moved %d pixels, not at least %d" % (moved, least)


def test_a_runaway_material_on_reload_is_stopped_while_the_window_answers(watched):
    game = watched.game
    assert default_tint(game.wait_for_client(default_tint))
    watched.write("DefaultMaterial.mat.lua", RUNAWAY_MATERIAL)
    started = time.monotonic()
    unanswered = 0
    title = TITLE
    while title == TITLE and time.monotonic() - started < 8:
        unanswered += not watched.answers()
        title = watched.title()
    assert unanswered == 0, "%d of the window's answers did not come during the run" % unanswered
    stopped = re.fullmatch(TITLE + r" - material: data/DefaultMaterial\.mat\.lua:2: stopped after "
                           r"(\d+\.\d) s:", title)
    assert stopped and float(stopped.group(1)) >= 2.0, title
    assert default_tint(game.client()), "the runaway did not keep the last good picture"

    # Closing while the next one runs, which is taken within a fraction of a
    # second of the save and runs for 2 s: the run is stopped, and the exit
    # is 0.
    watched.write("DefaultMaterial.mat.lua", RUNAWAY_MATERIAL + "-- again\n")
    time.sleep(0.6)
    game.close()
    assert game.exit_code(5000) == 0
    assert watched.said("Failed to read the material file") == 1


def test_with_no_watch_a_saved_shader_is_not_taken(launch, tmp_path):
    watched = Watched(launch, tmp_path, arguments=("--no-watch",))
    game = watched.game
    assert default_tint(game.wait_for_client(default_tint))
    # Nothing would tell of a reload that never comes: a save shows within
    # a fraction of a second when the files are watched, and so no
    # picture and no title of either save comes within a second here.
    watched.write("Quad.ps.hlsl", GREEN_SHADER)
    time.sleep(QUIET_S / 2)
    assert default_tint(game.client())
    watched.write("Quad.ps.hlsl", BROKEN_SHADER)
    time.sleep(QUIET_S / 2)
    assert watched.title() == TITLE
    assert default_tint(game.client())
    assert watched.said("Reloaded") == 0
    assert watched.said("DirectX") == 0


def deep_relative(length, name):
    """A path under data/ of `length` bytes in all ("data/" included), in
    folders of 60 letters, ending in the name: past Windows' old 260."""
    relative = ""
    while len("data/") + len(relative) + 61 + len(name) < length:
        relative += "f" * 60 + "/"
    relative += "g" * (length - len("data/") - len(relative) - len(name) - 1) + "/" + name
    assert len("data/" + relative) == length
    return relative


def blue_tint(image):
    return quad_shown(image) and close_color(centre(image), (0, 0, 75), 10)


@pytest.mark.parametrize("which, length", [("source", 297), ("include", 294)])
def test_a_save_of_a_file_at_a_deep_path_shows(launch, tmp_path, which, length):
    """A source, or a file that the source includes, whose path is past the
    260 characters at which Wine's narrow file calls stop."""
    if which == "source":
        relative = deep_relative(length, "deep.ps.hlsl")
        with open(os.path.join(paths.REPO, "data", "Quad.ps.hlsl")) as source:
            files = {"data/" + relative: source.read(),
                     "data/DefaultMaterial.mat.lua": material(ps="data/" + relative)}
    else:
        relative = deep_relative(length, "tint.hlsl")
        files = {"data/Quad.ps.hlsl": tinted_by(relative),
                 "data/" + relative: WHITE_TINT}
    watched = Watched(launch, tmp_path, files=files)
    game = watched.game
    assert default_tint(game.wait_for_client(default_tint))
    saved = GREEN_SHADER if which == "source" else GREEN_TINT
    watched.write(relative, saved)
    shown = green if which == "source" else green_tint
    image = game.wait_for_client(shown, SHOWN_BOUND_S)
    assert shown(image), "the save did not show within %.1f s: %r" % (SHOWN_BOUND_S,
                                                                     centre(image))
    game.close()
    assert game.exit_code() == 0


def test_a_folder_put_back_from_a_copy_is_watched_again(watched):
    """data/ deleted and put back from a copy: the program reads what came
    back, and then each save, as before. (How soon is tools/bench's.)"""
    game = watched.game
    assert default_tint(game.wait_for_client(default_tint))
    folder = os.path.join(game.scratch, "data")
    copy = os.path.join(game.scratch, "copy")
    shutil.copytree(folder, copy)
    with open(os.path.join(copy, "Quad.ps.hlsl"), "w") as f:
        f.write(GREEN_SHADER)
    shutil.rmtree(folder)
    shutil.copytree(copy, folder)
    assert green(game.wait_for_client(green, SHOWN_BOUND_S)), "what came back did not show"
    for count, (words, colour) in enumerate(TURNS[1:], start=2):
        watched.write("Quad.ps.hlsl", GREEN_SHADER.replace("0.0, 1.0, 0.0", words))

        def shown(image, colour=colour):
            return quad_shown(image) and close_color(centre(image), colour)

        assert shown(game.wait_for_client(shown, SHOWN_BOUND_S)), "save %d did not show" % count
    game.close()
    assert game.exit_code() == 0


def test_files_of_one_size_and_time_copied_in_turn_each_show(launch, tmp_path):
    """Two tints of the same size and write time, as files of one archive
    or a copy that keeps the time have, copied in turn over an include."""
    watched = Watched(launch, tmp_path, files={
        "data/Quad.ps.hlsl": tinted_by("tint.hlsl"),
        "data/tint.hlsl": WHITE_TINT})
    game = watched.game
    assert default_tint(game.wait_for_client(default_tint))
    tints = {"green": (GREEN_TINT, green_tint),
             "blue": ("#define TINT float3(0.0, 0.0, 1.0)\n", blue_tint)}
    stamp = os.stat(watched.path("tint.hlsl")).st_mtime_ns
    for name, (text, _) in tints.items():
        with open(os.path.join(game.scratch, name + ".hlsl"), "w") as f:
            f.write(text)
        os.utime(os.path.join(game.scratch, name + ".hlsl"), ns=(stamp, stamp))
    for name in ("green", "blue", "green"):
        # As `cp -p` copies: into the file that is there, then its time.
        shutil.copy2(os.path.join(game.scratch, name + ".hlsl"), watched.path("tint.hlsl"))
        assert os.stat(watched.path("tint.hlsl")).st_mtime_ns == stamp
        shown = tints[name][1]
        assert shown(game.wait_for_client(shown, SHOWN_BOUND_S)), "the %s copy did not show" % name
    game.close()
    assert game.exit_code() == 0
