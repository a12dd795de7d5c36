"""What the shader compiler quotes of its files, each at its bound and one
past it. Under Wine each line of the compiler's listing goes to Wine's err
channel, on unless the user turns it off (the harness leaves it on), where a
line of about a kilobyte ends the program inside the compile. At the bound
the compiler's own box comes (or the shader draws); one past, the program's
box names the file, the line and what is too long, and the compiler is not
given it. On a save the same is said in the title, and the program runs on.
"""

import os

import pytest

from harness import paths
from harness.pictures import check_picture, TINT
from materials import FRAGMENT_PREFIX, TITLE, Watched, boxed_once, default_tint, folder_with, \
    material
from promised import ARRAY_DIMENSIONS, ERROR_TEXT_BYTES, INCLUDE_NAME_BYTES, \
    LINE_MARKER_FILE_BYTES, LISTING_LINE_BYTES, NAME_BYTES, SHADER_PATH_BYTES


WORKS = "float4 main() : COLOR0 { return float4(1, 1, 1, 1); }\n"


def undeclared(length):
    return "float4 main() : COLOR0 { return %s; }\n" % ("n" * length)


def error_text(length):
    return "#error %s\n%s" % ("e" * (length - 1), WORKS)


def missing_include(length):
    return '#include "%s"\n%s' % ("i" * length, WORKS)


def pasted(length):
    # Two halves, each a short name, that ## makes one.
    half = length // 2
    return ("#define JOIN(a, b) a##b\nfloat4 main() : COLOR0 { return JOIN(%s, %s); }\n" %
            ("p" * half, "q" * (length - half)))


def typedef_dimensions(count):
    # Each typedef adds a dimension to the one before it, and the variable
    # the last: the compiler writes its type as "float[1][1]...".
    lines = ["typedef float T1[1];"] + ["typedef T%d T%d[1];" % (n - 1, n)
                                        for n in range(2, count)]
    return "\n".join(lines) + "\nfloat4 main() : COLOR0 { T%d v[1]; return v; }\n" % (count - 1)


def line_marker(length):
    # The compiler quotes the name that the line gives in place of the path.
    return '# 2 "%s"\nfloat4 main() : COLOR0 { return g_missing; }\n' % ("m" * length)


# Each kind of what the compiler quotes: (id, the shader that quotes it at a
# length, its bound, what the refusal of a length past it starts with after
# the prefix and path, a length far past: the issue's, that ended the
# program, or the longest the kind can make).
KINDS = [
    ("name", undeclared, NAME_BYTES,
     lambda n: "data/Quad.ps.hlsl:1: a name of %d bytes, more than the %d" % (n, NAME_BYTES),
     1100),
    ("error_text", error_text, ERROR_TEXT_BYTES,
     lambda n: "data/Quad.ps.hlsl:1: an #error text of %d bytes, more than the %d" % (
         n, ERROR_TEXT_BYTES), 1100),
    ("included_name", missing_include, INCLUDE_NAME_BYTES,
     lambda n: "data/Quad.ps.hlsl:1: an included file's name of %d bytes, more than the %d" % (
         n, INCLUDE_NAME_BYTES), 1000),
    # Two names of the bound pasted: the most that Wine's ## makes of names
    # that the file holds to it.
    ("pasted_name", pasted, NAME_BYTES,
     lambda n: "data/Quad.ps.hlsl, preprocessed, line 2: its macros make a name of %d bytes, "
               "more than the %d" % (n, NAME_BYTES), 2 * NAME_BYTES),
    # The typedef one past the bound is refused, however many follow it.
    ("array_dimensions", typedef_dimensions, ARRAY_DIMENSIONS,
     lambda n: "data/Quad.ps.hlsl, preprocessed, line %d: a type of %d array dimensions, its "
               "typedefs' included, more than the %d" % (ARRAY_DIMENSIONS + 1,
                                                         ARRAY_DIMENSIONS + 1, ARRAY_DIMENSIONS),
     400),
    ("line_marker_name", line_marker, LINE_MARKER_FILE_BYTES,
     lambda n: "data/Quad.ps.hlsl, preprocessed, line 1: a # line names a file of %d bytes, "
               "more than the %d" % (n, LINE_MARKER_FILE_BYTES), 1100),
]
IDS = [kind[0] for kind in KINDS]




def longest_err_line(log_path):
    """The longest line of the compiler's listing that Wine wrote, without
    Wine's prefix, and how many it wrote."""
    with open(log_path, "rb") as log:
        lines = [line.rstrip(b"\r\n").split(b"err:d3dcompiler:", 1)[1].split(b" ", 1)[-1][4:]
                 for line in log if b"err:d3dcompiler:" in line]
    return max((len(line) for line in lines), default=0), len(lines)


@pytest.mark.parametrize("kind", KINDS, ids=IDS)
@pytest.mark.cost(5)
def test_at_the_bound_the_compiler_says_its_own_past_it_the_program_says_what_is_too_long(
        launch, tmp_path, kind):
    _, make, bound, refused, far = kind
    listed = FRAGMENT_PREFIX + "data/Quad.ps.hlsl:\n"
    for length in (bound, bound + 1, far):
        log_path = tmp_path / ("stderr-%d.txt" % length)
        with open(log_path, "wb") as log:
            game = launch(files={"data/Quad.ps.hlsl": make(length)}, stderr=log)
            game.window()
            box = boxed_once(game, "No Fragment Shader",
                             listed + (refused(length) if length > bound else ""))
            if length == bound:
                assert "more than the" not in box["text"], "refused at the bound: " + box["text"]
            game.close()
            assert game.exit_code() == 0
        longest, written = longest_err_line(log_path)
        assert longest <= LISTING_LINE_BYTES, "a listing line of %d bytes at %d" % (longest,
                                                                                     length)
        print("%s at %d: the longest line of the listing is %d bytes" % (kind[0], length,
                                                                         longest))
        if length == bound:
            # What the case is about: the compiler wrote its listing there.
            assert written, "Wine wrote no line of the compiler's listing"


def deep_path(folder, length):
    """A shader path of `length` bytes under the folder, relative to it, in
    folders of 60 letters: a real path past Windows' old 260."""
    relative = "data/"
    while len(relative) + 61 + len("q.ps.hlsl") < length:
        relative += "f" * 60 + "/"
    name = "q" * (length - len(relative) - len(".ps.hlsl")) + ".ps.hlsl"
    relative += name
    os.makedirs(os.path.dirname(os.path.join(folder, relative)), exist_ok=True)
    with open(os.path.join(paths.REPO, "data", "Quad.ps.hlsl"), "rb") as source, \
            open(os.path.join(folder, relative), "wb") as out:
        out.write(source.read())
    assert len(relative) == length
    return relative


@pytest.mark.cost(4)
def test_a_shader_path_at_the_bound_draws_one_past_costs_one_box(launch, tmp_path):
    for length, draws in ((SHADER_PATH_BYTES, True), (SHADER_PATH_BYTES + 1, False)):
        folder = folder_with(tmp_path / str(length), {})
        path = deep_path(folder, length)
        with open(os.path.join(folder, "data", "DefaultMaterial.mat.lua"), "w") as out:
            out.write(material(ps=path))
        game = launch(directory=folder, exe=paths.program())
        game.window()
        if draws:
            check_picture(game, TINT)
            assert game.next_box() is None, "a box for a path at the bound"
        else:
            boxed_once(game, "No Fragment Shader",
                       "The fragment shader's source has a path of %d bytes as the compiler "
                       "quotes it, more than the %d that a shader's path may have: data/" % (
                           length, SHADER_PATH_BYTES))
        game.close()
        assert game.exit_code() == 0


def two_types_one_message(length, dimensions):
    """A shader whose one error quotes two types, each a name of the length
    with the dimensions: the most that any of the compiler's messages
    quotes."""
    a, b = "A" + "a" * (length - 1), "B" + "b" * (length - 1)
    arrays = "[2]" * dimensions
    return ("struct %s { float x; };\nstruct %s { float2 y; };\n"
            "float4 main() : COLOR0 { %s a%s; %s b%s; a = b; return 1; }\n" % (
                a, b, a, arrays, b, arrays))


@pytest.mark.cost(3)
def test_the_longest_line_that_the_bounds_allow_is_well_under_wines_kilobyte(launch, tmp_path):
    # The path at its bound, quoted at the start of the line, and a message
    # that quotes two types at theirs.
    folder = folder_with(tmp_path, {})
    path = deep_path(folder, SHADER_PATH_BYTES)
    with open(os.path.join(folder, path), "w") as out:
        out.write(two_types_one_message(NAME_BYTES, ARRAY_DIMENSIONS))
    with open(os.path.join(folder, "data", "DefaultMaterial.mat.lua"), "w") as out:
        out.write(material(ps=path))
    log_path = tmp_path / "stderr.txt"
    with open(log_path, "wb") as log:
        game = launch(directory=folder, exe=paths.program(), stderr=log)
        game.window()
        boxed_once(game, "No Fragment Shader", FRAGMENT_PREFIX)
        game.close()
        assert game.exit_code() == 0
    longest, written = longest_err_line(log_path)
    assert written, "Wine wrote no line of the compiler's listing"
    # What the case is about: a line of the path and both types.
    assert longest >= SHADER_PATH_BYTES + 2 * (NAME_BYTES + 3 * ARRAY_DIMENSIONS), longest
    assert longest <= LISTING_LINE_BYTES, longest
    print("the longest line of the listing: %d bytes" % longest)


# Long lines that the compiler never quotes build.
NEVER_QUOTED = [
    ("expression", "float4 main() : COLOR0 { return float4(1, 1, 1, %s); }\n" %
     "+".join(["0.001"] * 400)),
    ("comment", "// %s\n%s" % ("c" * 2000, WORKS)),
    ("number", "float4 main() : COLOR0 { return float4(1, 1, 1, 0.%s); }\n" % ("5" * 1100)),
    ("warning_text", "#warning %s\n%s" % ("w" * 1100, WORKS)),
    ("define_body", "#define LONG %s\n%s" % (" + ".join(["1"] * 600), WORKS)),
]


@pytest.mark.parametrize("shader", [text for _, text in NEVER_QUOTED],
                         ids=[name for name, _ in NEVER_QUOTED])
def test_a_long_line_that_the_compiler_never_quotes_builds(launch, shader):
    game = launch(files={"data/Quad.ps.hlsl": shader})
    game.window()
    assert game.next_box() is None, "a box for a shader that builds"
    game.close()
    assert game.exit_code() == 0


@pytest.mark.parametrize("kind", KINDS, ids=IDS)
def test_on_a_save_the_title_says_what_is_too_long_and_the_program_runs_on(
        launch, tmp_path, kind):
    _, make, bound, refused, _ = kind
    watched = Watched(launch, tmp_path)
    game = watched.game
    assert default_tint(game.wait_for_client(default_tint))

    watched.write("Quad.ps.hlsl", make(bound))
    at_bound_title = watched.wait_for_title(lambda t: t != TITLE)
    assert at_bound_title.startswith(TITLE + " - fragment shader: "), at_bound_title
    assert "more than the" not in at_bound_title, "refused at the bound: " + at_bound_title

    watched.write("Quad.ps.hlsl", make(bound + 1))
    said = TITLE + " - fragment shader: " + refused(bound + 1)
    title = watched.wait_for_title(lambda t: t != at_bound_title or not game.running())
    assert game.running(), "the program ended after a save one past the bound"
    # The title's own cut leaves the start of it.
    assert said.startswith(title.rstrip(".")) or title.startswith(said), title
    assert watched.answers(), "the window did not answer after the save"
    assert default_tint(game.client()), "the last good picture did not stay"
    game.close()
    assert game.exit_code() == 0
