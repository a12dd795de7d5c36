"""The material, its shaders and the arrow keys, on the real program."""

import os
import re
import shutil
import struct
import time

import pytest

import chunks

from harness import paths
from harness.paths import REPO
from harness.pictures import TINT, check_picture, quad_bounds, quad_shown
from materials import FRAGMENT_PREFIX, LUA_PREFIX, MIB, VERTEX_PREFIX, box_after_window, \
    check_fits, dismiss_the_only_box_and_close, material, material_past_its_cap, \
    shader_past_its_cap, with_material
from promised import MATERIAL_FILE_BYTES, MATERIAL_SECONDS

def colliding_constants(count):
    """A table of numbers that Lua 5.2 hashes alike (the two halves of the
    bits of n + 1 add up to one value), so that each new constant of the
    parse walks the chain of all those before it."""
    total = 0x7FF00000 + 0x1234567
    numbers = []
    for k in range(count):
        high = 0x3FF00000 + k
        x = struct.unpack("<d", struct.pack("<II", (total - high) & 0xFFFFFFFF, high))[0]
        numbers.append(repr(x - 1.0))
    return "local t = {" + ",".join(numbers) + "}\n" + material()


@pytest.mark.parametrize("files, tint, d3d9", [
    # The picture and its tint on each Direct3D 9.
    pytest.param(None, TINT, "wined3d", id="default_material"),
    pytest.param(None, TINT, "dxvk", id="default_material-dxvk"),
    pytest.param(with_material(material(color="{ 255, 0, 255 }")), (1.0, 0.0, 1.0), "wined3d",
                 id="magenta_material"),
    pytest.param(with_material(material(color="{ 255, 0, 255 }")), (1.0, 0.0, 1.0), "dxvk",
                 id="magenta_material-dxvk"),
    # A file that works hard, well inside the bounds of a material run.
    pytest.param(with_material("local t, s = {}, 0\nfor i = 1, 2000000 do s = s + i % 7 end\n"
                               "for i = 1, 200000 do t[i] = i end\n"
                               + material(color="{ t[255], 0, t[255] }")), (1.0, 0.0, 1.0),
                 "wined3d", id="busy_but_honest_material"),
    # More values than the C frame has room for, the table last.
    pytest.param(with_material("return " + "1, " * 65 + material(color="{ 255, 0, 255 }")[7:]),
                 (1.0, 0.0, 1.0), "wined3d", id="sixty_five_values_before_the_table"),
    # Number constants that Lua hashes alike: the parse walks a chain for
    # each, but no step of it is long, and the file is read well within the
    # bound.
    pytest.param(with_material(colliding_constants(30000)), TINT, "wined3d", id="constants_that_share_one_hash"),
    # A "not" walks the jump lists of what it negates: 196 of them over an
    # "and" chain as long as one jump can reach, read well within the bound.
    pytest.param(with_material("local a = 1\nlocal x = " + "not " * 196 + "(a"
                               + " and a" * 65435 + ")\n" + material()), TINT,
                 "wined3d", id="nots_over_an_and_chain"),
    # As luaL_loadfile reads it: the first line and its break dropped.
    pytest.param(with_material(b"#!/usr/bin/lua\n" + chunks.tinted_material(
        "data/Quad.vs.hlsl", "data/Quad.ps.hlsl", 255, 0, 255)), (1.0, 0.0, 1.0),
        "wined3d", id="first_line_of_hash_before_a_precompiled_chunk"),
], indirect=["d3d9"])
def test_the_material_tints_the_quad_and_its_four_greys(launch, files, tint):
    game = launch(files=files)
    game.window()
    check_picture(game, tint)
    assert game.box(0)["box"] is False
    game.close()
    assert game.exit_code() == 0


def still_bounds(game, timeout_s=5):
    """The quad's bounds once two grabs a tenth of a second apart agree:
    the frames after a key's release have drawn it where it stopped."""
    deadline = time.monotonic() + timeout_s
    bounds = quad_bounds(game.wait_for_client(quad_shown, 2))
    while time.monotonic() < deadline:
        time.sleep(0.1)
        now = quad_bounds(game.client())
        if now == bounds:
            return bounds
        bounds = now
    return bounds


FPS = re.compile(rb"approx ([0-9.]+)fps")


@pytest.mark.parametrize("key, seconds, axis, fraction", [
    # One unit is half the client area's width or height; screen y grows down.
    pytest.param("Right", 0.5, 0, 1 / 4, id="right_for_half_a_second"),
    pytest.param("Up", 0.3, 1, -0.3 / 2, id="up_for_0_3_s"),
])
@pytest.mark.alone
@pytest.mark.both_stacks
def test_an_arrow_key_slides_the_quad_one_unit_a_second(launch, tmp_path, key, seconds, axis,
                                                       fraction):
    # Wine says the frame rate once a second (its fps channel, on both
    # Direct3D 9s), for the bound and for the message of a failure.
    log_path = tmp_path / "stderr.txt"
    with open(log_path, "wb") as log:
        game = launch(env={"WINEDEBUG": "err+all,fixme+all,+fps"}, stderr=log)
        window = game.window()
        before = still_bounds(game)
        log.flush()
        held_from = log_path.stat().st_size
        shortest, longest = game.hold_key(key, seconds)
        after = still_bounds(game)
        moved_window = game.window()

        # The rates said from the press on, once one has been: each covers
        # the second before it. The first second of a run, its start-up,
        # says few frames.
        def said_rates():
            log.flush()
            return [float(rate) for rate in FPS.findall(log_path.read_bytes()[held_from:])]

        deadline = time.monotonic() + 5
        while not said_rates() and time.monotonic() < deadline:
            time.sleep(0.1)
        rates = said_rates()
    assert rates, "Wine's fps channel said no frame rate within 5 s of the press"
    image = game.client()

    # Pixels a second along the axis, and so the least and the most that the
    # quad can have moved while the key was down. A frame counts the time
    # since the one before it, so the frames around the press and the
    # release can each add or take one frame's time: slack of one frame at
    # the slowest rate that Wine said, and a pixel for rounding.
    speed = fraction * (image.width, image.height)[axis] / seconds
    frame_s = 1.0 / max(min(rates), 1.0)
    least, most = sorted((speed * (shortest - frame_s), speed * (longest + frame_s)))
    moved = after[axis] - before[axis]
    expected = speed * seconds
    game.expect(before[0] + int(expected if axis == 0 else 0),
                before[1] + int(expected if axis == 1 else 0),
                before[2] - before[0] + 1, before[3] - before[1] + 1)
    tolerance = 0.03 * abs(expected) + 1
    said = ("%s held for %.3f to %.3f s moved the quad by %d pixels (%r to %r), not %.0f to "
            "%.0f; Wine's frame rates %r; the window %r, then %r" % (
                key, shortest, longest, moved, before, after, least, most, rates,
                window["rect"], moved_window["rect"]))
    assert moved_window["rect"] == window["rect"], "the window moved: " + said
    assert least - tolerance <= moved <= most + tolerance, said
    other = 1 - axis
    assert abs(after[other] - before[other]) <= 1, "%s moved the quad across: %s" % (key, said)
    game.close()
    assert game.exit_code() == 0


# 1,500 ifs, one inside the other: Wine's compiler says it cannot, and
# gives code all the same.
NESTED_IFS = ("float3 g_colorModifier;\nfloat4 main(float4 color : COLOR0) : COLOR0\n{\n" +
              "if (color.r > 0.5) {\n" * 1500 + "color.g = 0.5;\n" + "}\n" * 1500 +
              "return float4(color.rgb * g_colorModifier, color.a);\n}\n")


@pytest.mark.parametrize("files, caption, text, listed", [
    # The compiler's own listing follows the path, a colon and a line break.
    pytest.param({"data/DefaultMaterial.mat.lua": material(ps="data/Broken.ps.hlsl"),
                  "data/Broken.ps.hlsl": "float4 main() : COLOR0 { return undefined_name; }\n"},
                 "No Fragment Shader", FRAGMENT_PREFIX + "data/Broken.ps.hlsl:\n", True,
                 id="broken_shader_with_the_compilers_listing"),
    # Without one, the path alone.
    pytest.param(with_material(material(vs="data/Missing.vs.hlsl")), "No Vertex Shader",
                 VERTEX_PREFIX + "data/Missing.vs.hlsl", False,
                 id="missing_shader_file_without_a_listing"),
    # The box shows the UTF-8 path as the user wrote it.
    pytest.param(with_material(material(ps="data/Gr\u00fcn.ps.hlsl")), "No Fragment Shader",
                 FRAGMENT_PREFIX + "data/Gr\u00fcn.ps.hlsl", False, id="missing_utf8_path"),
    # Code that the compiler gives, and the device refuses: what the device
    # said, then the compiler's listing, which says why.
    pytest.param({"data/Quad.ps.hlsl": NESTED_IFS}, "No Fragment Shader",
                 "DirectX failed to create the fragment shader: the device refused it with "
                 "D3DERR_INVALIDCALL (0x8876086C)\nThe compiler said:\ndata/Quad.ps.hlsl:4:",
                 True, id="code_that_the_device_refuses"),
])
def test_a_shader_that_is_not_built_costs_one_box_and_the_program_runs_on(
        launch, files, caption, text, listed):
    game = launch(files=files)
    window = game.window()
    box = game.box()
    assert box["box"], "no box for the shader"
    assert box["caption"] == caption, box
    if listed:
        assert box["text"].startswith(text), box["text"]
        assert len(box["text"]) > len(text), "the compiler's listing is missing"
    else:
        assert box["text"] == text, box["text"]
    assert box["icon"] == "error" and box["owner"] == window["hwnd"], box
    game.check_box_drawn(box)
    dismiss_the_only_box_and_close(game)


ALLOWED_CAPTIONS = {"No Material", "No Fragment Shader", "No Vertex Shader"}
def error_directives(word, lines=30, words=11):
    """A fragment shader that the compiler refuses with one line of its
    listing for each #error: words of the given letters."""
    return "float4 main() : COLOR0 { return 1; }\n" + "".join(
        "#error " + " ".join([word] * words) + "\n" for _ in range(lines))


@pytest.mark.parametrize("word", [
    pytest.param("W" * 10, id="wide_latin_letters"),
    pytest.param("\u6f22\u5b57" * 5, id="chinese_characters"),
    pytest.param("\U0001F600" * 8, id="emoji"),
    pytest.param("W" * 300, id="words_wider_than_a_row"),
])
def test_a_box_of_a_listing_of_wide_letters_fits_the_smallest_screen_with_its_button(
        launch, word):
    game = launch(files={"data/DefaultMaterial.mat.lua": material(ps="data/Wide.ps.hlsl"),
                         "data/Wide.ps.hlsl": error_directives(word)})
    game.window()
    box = game.box()
    assert box["box"] and box["caption"] == "No Fragment Shader", box
    assert box["text"].startswith(FRAGMENT_PREFIX + "data/Wide.ps.hlsl:\n"), box["text"][:200]
    check_fits(box)
    x, y, width, height = box["rect"]
    ok_x, ok_y, ok_width, ok_height = box["parts"]["ok"]
    assert x <= ok_x and ok_x + ok_width <= x + width and ok_y + ok_height <= y + height, box
    game.check_box_drawn(box)
    game.press_ok()
    game.close()
    assert game.exit_code() == 0


def damaged_chunk(*extra, stack=3, locals=()):
    code, constants = chunks.material("data/Quad.vs.hlsl", "data/Quad.ps.hlsl", extra)
    return chunks.chunk(code, constants, stack=stack, locals=locals)


CALL_OF_NOTHING = (chunks.abc("GETTABUP", 0, 0, chunks.rk(0)), chunks.abc("CALL", 0, 1, 0))


# Material files that a user might break, each with whether it must be
# reported. None may crash the program.
HOSTILE = [
    ("syntax_error", "return { vs_path = 'data/Quad.vs.hlsl' ps_path = 1 }", True),
    ("runtime_error", "local t = nil\nreturn t.field", True),
    ("library_call", "return { vs_path = string.rep('a', 3) }", True),
    ("stack_overflow", "local function f() return 1 + f() end\nreturn f()", True),
    ("empty_file", "", True),
    ("returns_a_string", "return 'data/Quad.vs.hlsl'", True),
    ("color_is_a_string", material(color="'red'"), True),
    ("color_of_wrong_entry_types", material(color="{ true, {}, 'x' }"), False),
    ("huge_color_array", "local t = {}\nfor i = 1, 200000 do t[i] = i * 1e10 end\n"
                         "return { vs_path = 'data/Quad.vs.hlsl', ps_path = 'data/Quad.ps.hlsl',"
                         " color = t }", False),
    ("no_paths", "return {}", True),
    ("paths_of_wrong_types", "return { vs_path = {}, ps_path = true }", True),
    ("absurd_paths", material(vs="::<>|*?", ps="data"), True),
    ("very_long_path", material(ps="data/" + "x" * 6000 + ".hlsl"), True),
    ("binary_garbage", bytes(range(256)) * 8, True),
    ("truncated_precompiled_chunk", b"\x1bLua\x52\x00\x01\x04", True),
    # A syntax error that quotes a string of 3000 lines.
    ("tall_error", "local x = 1\n[[" + "line\n" * 3000 + "]]", True),
    # Precompiled chunks with one instruction changed, and one nested past what
    # the loader's recursion survives: each would crash an unchecked program.
    ("setlist_of_255_registers", damaged_chunk(chunks.abc("SETLIST", 0, 255, 1)), True),
    ("return_of_100_values", damaged_chunk(chunks.abc("RETURN", 0, 101, 0)), True),
    ("jump_forward_out", damaged_chunk(chunks.asbx("JMP", 0, 100000)), True),
    ("jump_back_out", damaged_chunk(chunks.asbx("JMP", 0, -100000)), True),
    ("functions_nested_50000_deep", chunks.nested(50000, "data/Quad.vs.hlsl", "data/Quad.ps.hlsl"),
     True),
    # Chunks that Lua's error messages, calls and returns would read or write
    # through wrongly: an error message that names a local by its absent
    # name, and open results taken by a call above them (a count of -2
    # arguments), at the frame's end (a frame past the stack's end).
    ("local_without_a_name", damaged_chunk(chunks.abc("LOADNIL", 1, 0, 0),
                                           chunks.abc("CALL", 1, 1, 1), locals=[(None, 0, 7)]),
     True),
    ("open_results_taken_above_their_start",
     damaged_chunk(*CALL_OF_NOTHING, chunks.abc("CALL", 1, 0, 1)), True),
    ("open_results_taken_at_the_frames_end",
     damaged_chunk(*CALL_OF_NOTHING, chunks.abc("CALL", 249, 0, 1), stack=250), True),
    # Carriage returns break a box's lines: a field name of 12 lines of 118,
    # and a path of 119.
    ("field_name_of_carriage_returns", "local t = {}\nreturn t['" + "\\r" * 1416 + "'].z", True),
    ("path_of_carriage_returns", material(ps="\r" * 119), True),
    # Lua's message quotes the whole token, longer than a string may be while
    # the file runs.
    ("malformed_number_of_300000_letters", "local x = 1\nlocal y = 1" + "a" * 300000, True),
]

# Each class of input that once took the program past its bounds or its
# stack, with the box that it costs now: its start, within the bound.
BEYOND_THE_BOUNDS = [
    # A checked chunk whose error names its value through 120,000 keys of
    # keys: the search for the name overflowed the main thread's stack.
    pytest.param(chunks.name_chain(120000),
                 LUA_PREFIX + "built:1: attempt to index field '?' (a nil value)",
                 id="a_name_searched_through_120000_keys"),
    # A name of 300,000 bytes in a runtime error, which Lua's message quoted
    # whole: past the cap on strings, the box said only "not enough memory".
    # (The box cuts the line where it passes three rows.)
    pytest.param("local t = {}\nt['" + "n" * 300000 + "'].x = 1",
                 LUA_PREFIX + "data/DefaultMaterial.mat.lua:2: attempt to index field '"
                 + "n" * 30, id="a_runtime_error_that_names_a_key_of_300000_bytes"),
]


@pytest.mark.parametrize("content, text", BEYOND_THE_BOUNDS)
def test_what_once_outran_the_bounds_costs_one_box_within_them(launch, content, text):
    game = launch(files=with_material(content))
    box = box_after_window(game, 10000)
    assert box["box"], "no box within 10 s"
    assert box["caption"] == "No Material", box
    # The box's start: where a line is long, the box cuts it.
    assert box["text"].startswith(text), box["text"]
    check_fits(box)
    dismiss_the_only_box_and_close(game)


def breaks_closed_at_a_loops_end(count=32000):
    """A loop of 32,000 breaks, which its end closes at once: once a step of
    the parser of seconds, which the clock could not interrupt."""
    return ("local x = false\nwhile x do\n" + "if x then break end\n" * count + "end\n"
            + material())


@pytest.mark.cost(2.5)
def test_a_material_of_32000_breaks_is_read_at_once(launch):
    game = launch(files=with_material(breaks_closed_at_a_loops_end()))
    game.window()
    check_picture(game, TINT)
    assert game.box(0)["box"] is False, "a box appeared"
    game.close()
    assert game.exit_code() == 0


# Shader sources that the compiler must not be given, each of them with the
# fragment stage's box, at once, and no other box: the vertex stage is built.
def sparse(size):
    def make(path):
        with open(path, "wb") as out:
            out.truncate(size)
    return make


def fifo(path):
    os.mkfifo(path)


@pytest.mark.parametrize("path, make, said", [
    pytest.param("data/Huge.ps.hlsl", sparse(2 << 30),
                 shader_past_its_cap("data/Huge.ps.hlsl", 2 << 30), id="a_source_of_2_gib"),
    pytest.param("data/Huge.ps.hlsl", sparse(256 << 20),
                 shader_past_its_cap("data/Huge.ps.hlsl", 256 << 20), id="a_source_of_256_mib"),
    pytest.param("data/Pipe.ps.hlsl", fifo, "data/Pipe.ps.hlsl is a pipe, not a file on disk",
                 id="a_pipe"),
    pytest.param("data/Quad.ps.hlsl\0anything", None,
                 "data/Quad.ps.hlsl\\0anything has a zero byte in its name, which no file's "
                 "name may have", id="a_zero_byte_in_the_path"),
])
def test_a_shader_source_that_must_not_be_compiled_costs_its_stages_box(launch, tmp_path, path,
                                                                           make, said):
    shutil.copytree(os.path.join(REPO, "data"), str(tmp_path / "data"))
    if make:
        make(str(tmp_path / path))
    escaped = path.replace("\0", "\\0")
    with open(str(tmp_path / "data" / "DefaultMaterial.mat.lua"), "w") as out:
        out.write("return { vs_path = 'data/Quad.vs.hlsl', ps_path = '%s', color = { 255, 0, 255 } "
                  "}" % escaped)
    game = launch(directory=str(tmp_path), exe=paths.program())
    box = box_after_window(game, 10000)
    window = game.window_info
    assert box["box"], "no box for the source within 10 s"
    assert box["caption"] == "No Fragment Shader", box
    assert box["text"] == "The fragment shader's source " + said, box["text"]
    assert box["owner"] == window["hwnd"], box
    # No more than an honest run holds: nothing of the source was read.
    assert game.resident_bytes("VmHWM") < 256 * MIB
    dismiss_the_only_box_and_close(game)


@pytest.mark.parametrize("content, must_report",
                         [pytest.param(content, report, id=name) for name, content, report in HOSTILE])
def test_a_hostile_material_costs_at_most_its_boxes(launch, content, must_report):
    game = launch(files=with_material(content))
    game.window()
    boxes = []
    while len(boxes) < 4:
        box = game.next_box()
        if box is None:
            break
        boxes.append(box)
        assert box["caption"] in ALLOWED_CAPTIONS, box
        assert box["icon"] == "error", box
        assert box["text"], box
        check_fits(box)
        game.press_ok()
    if must_report:
        assert boxes, "the broken material was not reported"
    else:
        assert not boxes, "a usable material was reported: %r" % boxes
    assert game.running(), "the program did not survive the material"
    game.close()
    assert game.exit_code() == 0


# The bound past which a test ends the program: the run's own cap keeps it far
# below, and a missing cap must not take the machine down.
RESIDENT_LIMIT = 512 * MIB

ZEROS = "local s = '\\0' for i = 1, %d do s = s .. s end\n"

# Each with its message. How soon the box comes is the machine's; which
# bound stops the run is the program's, but where two could come first.
RUNAWAYS = [
    # 10 million instructions come before the 2 s, but on a machine busy
    # enough, the 2 s may come first: either bound says so.
    pytest.param("while true do end", "stopped after ", id="endless_loop"),
    pytest.param("local t = {} for i = 1, 1e10 do t[i] = i end", "not enough memory",
                 id="growing_table"),
    # Comparing strings of zeros is slow; the bound holds all the same.
    # The bound is 2 s from the file's open; the box says how long it ran.
    pytest.param(ZEROS % 17 + "while true do local x = s < s end", "stopped after 2.",
                 id="slow_comparisons", marks=pytest.mark.cost(3.5)),
    # Strings of 16 MiB are not made at all.
    pytest.param(ZEROS % 24 + "while true do local x = s < s end", "not enough memory",
                 id="comparisons_of_16_mib"),
    # Tables kept and dropped until the heap is at the cap, where each
    # allocation once made a full collection of it, until the 2 s bound
    # came first: the cap comes a fraction of a second after the start.
    pytest.param("local keep, n = {}, 0\n"
                 "while true do n = n + 1; keep[n] = {{}, {}, {}}; local g = {} end",
                 "not enough memory", id="the_heap_kept_at_the_cap"),
    pytest.param("local keep, n = {}, 0\n"
                 "while true do n = n + 1; keep[n] = {}; local g = 'x' .. n end",
                 "not enough memory", id="strings_made_at_the_cap"),
]


@pytest.mark.parametrize("content, message", RUNAWAYS)
def test_a_runaway_material_is_stopped_with_one_box_and_the_program_runs_on(
        launch, content, message):
    game = launch(files=with_material(content))
    game.window()
    started = time.monotonic()
    box = {"box": False}
    while time.monotonic() - started < 10:
        resident = game.resident_bytes()
        if resident > RESIDENT_LIMIT:
            game.command("kill", 20)
            pytest.fail("MyGame.exe held %.0f MiB before any box" % (resident / MIB))
        box = game.box(100)
        if box["box"]:
            break
    peak = game.resident_bytes("VmHWM")
    assert box["box"], "no box within 10 s"
    assert peak < RESIDENT_LIMIT, "MyGame.exe held %.0f MiB at its peak" % (peak / MIB)
    assert box["caption"] == "No Material", box
    assert box["text"].startswith(LUA_PREFIX) and message in box["text"], box["text"]
    assert box["icon"] == "error", box
    game.check_box_drawn(box)
    dismiss_the_only_box_and_close(game)


def test_a_material_file_past_its_cap_gets_one_box_at_once(launch, tmp_path):
    shutil.copytree(os.path.join(REPO, "data"), str(tmp_path / "data"))
    # A GiB, sparse: the box must come before anything of it is read.
    with open(str(tmp_path / "data" / "DefaultMaterial.mat.lua"), "wb") as out:
        out.truncate(1 << 30)
    game = launch(directory=str(tmp_path), exe=paths.program())
    box = box_after_window(game, 10000)
    assert box["box"], "no box for a file of a GiB within 10 s"
    assert game.resident_bytes("VmHWM") < 256 * MIB, "the file of a GiB was read"
    assert box["text"] == LUA_PREFIX + material_past_its_cap(1 << 30), box["text"]
    game.press_ok()
    assert game.running()
    game.close()
    assert game.exit_code() == 0


def names_resolved_through_nested_functions(depth=190):
    """190 nested functions of 190 locals and 200 upvalues each, then a
    global used until the file is 1 MiB: each use is looked for through
    every enclosing function's locals and upvalues."""
    letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
    pairs = [a + b for a in letters for b in letters if a + b not in ("do", "if", "in", "or")]
    outer, inner = pairs[:199], ["_" + name for name in pairs[:190]]
    text = "local " + ",".join(outer) + "\n"
    for _ in range(depth):
        text += "local function f()\nlocal " + ",".join(inner) + "\n"
    # The innermost body reaches the outermost locals: an upvalue of each
    # function on the way.
    text += "".join("x=%s " % name for name in outer) + "\nlocal t = {"
    closing = "}\n" + "end\n" * depth + material()
    uses = (MATERIAL_FILE_BYTES - len(text) - len(closing)) // 2
    return text + "g," * uses + closing


SLOW_PARSES = [
    pytest.param(names_resolved_through_nested_functions(), id="names_resolved_through_190_functions"),
]


@pytest.mark.parametrize("content", SLOW_PARSES)
@pytest.mark.cost(3.5)
def test_a_slow_parse_is_stopped_at_the_bound_with_one_box(launch, content):
    assert len(content) <= MATERIAL_FILE_BYTES
    game = launch(files=with_material(content))
    box = box_after_window(game, 10000)
    assert box["box"], "no box within 10 s"
    assert box["caption"] == "No Material", box
    said = LUA_PREFIX + "data/DefaultMaterial.mat.lua: stopped after "
    assert box["text"].startswith(said), box["text"]
    assert box["text"].endswith(" s of reading it:\na material file must be read and run within "
                                "%g s" % MATERIAL_SECONDS), box["text"]
    # The time it took, as the program measured it: past the bound by a
    # fraction of a second at the most.
    stopped_after = float(box["text"][len(said):].split(" ", 1)[0])
    assert 2.0 <= stopped_after < 2.9, box["text"]
    check_fits(box)
    game.press_ok()
    assert game.next_box() is None, "a second box followed"
    game.close()
    assert game.exit_code() == 0


@pytest.mark.cost(2.5)
def test_the_window_answers_a_close_during_a_long_load(launch):
    game = launch(files=with_material(names_resolved_through_nested_functions()))
    game.window()
    game.close()
    assert game.exit_code(10000) == 0, "closed during the load, it did not end within 10 s"


def test_a_material_that_is_no_file_on_disk_gets_one_box_at_once(launch, tmp_path):
    shutil.copytree(os.path.join(REPO, "data"), str(tmp_path / "data"))
    fifo = str(tmp_path / "data" / "DefaultMaterial.mat.lua")
    os.remove(fifo)
    os.mkfifo(fifo)
    # A writer that holds the pipe open and writes nothing.
    writer = os.open(fifo, os.O_RDWR)
    try:
        game = launch(directory=str(tmp_path), exe=paths.program())
        game.window()
        box = game.box(3000)
        assert box["box"], "no box for a pipe"
        assert box["text"] == LUA_PREFIX + ("data/DefaultMaterial.mat.lua is a pipe, not a file on "
                                            "disk"), box["text"]
        game.press_ok()
        assert game.running()
        game.close()
        assert game.exit_code() == 0
    finally:
        os.close(writer)


def test_a_material_may_name_its_shaders_in_utf8(launch):
    with open(os.path.join(REPO, "data", "Quad.ps.hlsl")) as source:
        shader = source.read()
    game = launch(files={"data/Gr\u00fcn.ps.hlsl": shader,
                         "data/DefaultMaterial.mat.lua": material(ps="data/Gr\u00fcn.ps.hlsl")})
    game.window()
    check_picture(game, TINT)
    assert game.box(0)["box"] is False, "a box appeared"
    game.close()
    assert game.exit_code() == 0
