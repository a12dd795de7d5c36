"""The material, its shaders and the arrow keys, on the real program."""

from harness import Game, close_colour

TINT = (1.0, 0.8, 0.6)  # data/DefaultMaterial.mat.lua: 255, 204, 153
FRAGMENT_PREFIX = "DirectX failed to compiled the fragment shader from the file "
VERTEX_PREFIX = "DirectX failed to compiled the vertex shader from the file "


def material(vs="data/Quad.vs.hlsl", ps="data/Quad.ps.hlsl", colour="{ 255, 204, 153 }"):
    return "return { vs_path = %r, ps_path = %r, color = %s }" % (vs, ps, colour)


def is_black(pixel):
    return close_colour(pixel, (0, 0, 0), 6)


_LIT = bytes(0 if value <= 6 else 1 for value in range(256))


def quad_bounds(image):
    """The left, top, right and bottom of everything that is not black."""
    left = top = right = bottom = None
    for y, row in enumerate(image.rows):
        lit = row.translate(_LIT)
        first = lit.find(1)
        if first < 0:
            continue
        last = lit.rfind(1)
        top = y if top is None else top
        bottom = y
        left = first // 3 if left is None else min(left, first // 3)
        right = last // 3 if right is None else max(right, last // 3)
    if top is None:
        return None
    return left, top, right, bottom


def quad_shown(image):
    """A quad on a black background: the first frames take a moment to
    replace the window's own white background."""
    bounds = quad_bounds(image)
    return (bounds is not None and is_black(image.pixel(2, 2))
            and is_black(image.pixel(image.width - 3, image.height - 3)))


def expected_corners(tint):
    # Grey of each corner of the quad, times the tint.
    greys = {"top left": 100, "top right": 50, "bottom right": 150, "bottom left": 200}
    return {corner: tuple(round(grey * t) for t in tint) for corner, grey in greys.items()}


def corner_pixels(image, bounds, inset=3):
    left, top, right, bottom = bounds
    return {"top left": image.pixel(left + inset, top + inset),
            "top right": image.pixel(right - inset, top + inset),
            "bottom right": image.pixel(right - inset, bottom - inset),
            "bottom left": image.pixel(left + inset, bottom - inset)}


def check_picture(game, tint):
    image = game.wait_for_client(quad_shown)
    bounds = quad_bounds(image)
    assert bounds, "no quad on the screen"
    left, top, right, bottom = bounds
    # A quarter of the client area's width and height, in its middle.
    assert abs((right - left + 1) - image.width / 4) <= 3, (bounds, image.width)
    assert abs((bottom - top + 1) - image.height / 4) <= 3, (bounds, image.height)
    assert abs((left + right) / 2 - image.width / 2) <= 3, bounds
    for corner, pixel in corner_pixels(image, bounds).items():
        expected = expected_corners(tint)[corner]
        assert close_colour(pixel, expected, 12), "%s is %r, not about %r" % (corner, pixel, expected)
    # Just outside each edge, the black background.
    middle_x, middle_y = (left + right) // 2, (top + bottom) // 2
    for x, y in ((left - 3, middle_y), (right + 3, middle_y), (middle_x, top - 3),
                 (middle_x, bottom + 3)):
        assert is_black(image.pixel(x, y)), "(%d, %d) outside the quad is %r" % (x, y, image.pixel(x, y))
    return image


def test_default_material_draws_the_tinted_quad_with_its_four_greys():
    with Game() as game:
        game.window()
        check_picture(game, TINT)
        assert game.box(300)["box"] is False
        game.close()
        assert game.exit_code() == 0


def test_a_material_of_its_own_tints_the_quad_by_its_colour():
    with Game(files={"data/DefaultMaterial.mat.lua": material(colour="{ 255, 0, 255 }")}) as game:
        game.window()
        check_picture(game, (1.0, 0.0, 1.0))
        game.close()
        assert game.exit_code() == 0


def test_arrow_keys_slide_the_quad_one_unit_a_second():
    with Game() as game:
        game.window()
        image = game.wait_for_client(quad_shown)
        left, top, _, _ = quad_bounds(image)

        game.hold_key("Right", 1.0)
        image = game.wait_for_client(quad_shown, 2)
        moved_left, moved_top, _, _ = quad_bounds(image)
        # One unit is half the client area's width.
        expected = image.width / 2
        assert abs((moved_left - left) - expected) <= 0.04 * expected, \
            "Right for 1 s moved the quad by %d pixels, not about %d" % (moved_left - left, expected)
        assert abs(moved_top - top) <= 1, "Right moved the quad vertically"

        game.hold_key("Up", 0.5)
        image = game.wait_for_client(quad_shown, 2)
        _, up_top, _, _ = quad_bounds(image)
        expected = image.height / 4
        assert abs((moved_top - up_top) - expected) <= 0.05 * expected, \
            "Up for 0.5 s moved the quad up by %d pixels, not about %d" % (moved_top - up_top, expected)
        game.close()
        assert game.exit_code() == 0


def test_a_broken_shader_shows_the_compilers_listing_and_the_program_runs_on():
    files = {"data/DefaultMaterial.mat.lua": material(ps="data/Broken.ps.hlsl"),
             "data/Broken.ps.hlsl": "float4 main() : COLOR0 { return undefined_name; }\n"}
    with Game(files=files) as game:
        window = game.window()
        box = game.box()
        assert box["box"], "no box for the broken shader"
        assert box["caption"] == "No Fragment Shader", box
        prefix = FRAGMENT_PREFIX + "data/Broken.ps.hlsl:\n"
        assert box["text"].startswith(prefix), box["text"]
        assert len(box["text"]) > len(prefix), "the compiler's listing is missing"
        assert box["icon"] == "error" and box["owner"] == window["hwnd"], box
        game.press_ok()
        assert game.box(1000)["box"] is False, "a second box followed"
        assert game.running(), "the program ended after the box"
        game.close()
        assert game.exit_code() == 0


def test_a_missing_shader_file_is_named_without_a_listing():
    files = {"data/DefaultMaterial.mat.lua": material(vs="data/Missing.vs.hlsl")}
    with Game(files=files) as game:
        game.window()
        box = game.box()
        assert box["caption"] == "No Vertex Shader", box
        assert box["text"] == VERTEX_PREFIX + "data/Missing.vs.hlsl", box["text"]
        game.press_ok()
        assert game.running()
        game.close()
        assert game.exit_code() == 0


ALLOWED_CAPTIONS = {"No Material", "No Fragment Shader", "No Vertex Shader"}

# Material files that a user might break, each with whether it must be
# reported. None may crash the program.
HOSTILE = {
    "syntax_error": ("return { vs_path = 'data/Quad.vs.hlsl' ps_path = 1 }", True),
    "runtime_error": ("local t = nil\nreturn t.field", True),
    "library_call": ("return { vs_path = string.rep('a', 3) }", True),
    "stack_overflow": ("local function f() return 1 + f() end\nreturn f()", True),
    "empty_file": ("", True),
    "returns_nil": ("return nil", True),
    "returns_a_number": ("return 12", True),
    "returns_a_string": ("return 'data/Quad.vs.hlsl'", True),
    "colour_is_a_string": (material(colour="'red'"), True),
    "colour_is_a_boolean": (material(colour="true"), True),
    "colour_of_wrong_entry_types": (material(colour="{ true, {}, 'x' }"), False),
    "huge_colour_array": ("local t = {}\nfor i = 1, 200000 do t[i] = i * 1e10 end\n"
                          "return { vs_path = 'data/Quad.vs.hlsl', ps_path = 'data/Quad.ps.hlsl',"
                          " color = t }", False),
    "nan_and_infinities": (material(colour="{ 0/0, 1/0, -1/0 }"), False),
    "no_paths": ("return {}", True),
    "paths_of_wrong_types": ("return { vs_path = {}, ps_path = true }", True),
    "absurd_paths": (material(vs="::<>|*?", ps="data"), True),
    "very_long_path": (material(ps="data/" + "x" * 6000 + ".hlsl"), True),
    "binary_garbage": (bytes(range(256)) * 8, True),
    "truncated_precompiled_chunk": (b"\x1bLua\x52\x00\x01\x04", True),
}


def _hostile(content, must_report):
    def test():
        with Game(files={"data/DefaultMaterial.mat.lua": content}) as game:
            game.window()
            boxes = []
            while len(boxes) < 4:
                box = game.box(4000 if not boxes and must_report else 700)
                if not box["box"]:
                    break
                boxes.append(box)
                assert box["caption"] in ALLOWED_CAPTIONS, box
                assert box["icon"] == "error", box
                assert box["text"], box
                game.press_ok()
            if must_report:
                assert boxes, "the broken material was not reported"
            else:
                assert not boxes, "a usable material was reported: %r" % boxes
            assert game.running(), "the program did not survive the material"
            game.close()
            assert game.exit_code() == 0
    return test


for _name, (_content, _must_report) in HOSTILE.items():
    globals()["test_hostile_material_" + _name] = _hostile(_content, _must_report)
