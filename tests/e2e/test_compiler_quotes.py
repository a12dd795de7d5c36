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
from materials import FRAGMENT_PREFIX, SHOWN_BOUND_S, TITLE, VERTEX_PREFIX, Watched, \
    box_after_window, boxed_once, check_fits, default_tint, folder_with, material
from promised import ARRAY_DIMENSIONS, LINE_BYTES, LISTING_LINE_BYTES, SHADER_PATH_BYTES, \
    WORD_BYTES


WORKS = "float4 main() : COLOR0 { return float4(1, 1, 1, 1); }\n"


def words(start, length, end=""):
    """A line of `length` bytes: the start, short words and blanks, the end."""
    middle = length - len(start) - len(end)
    return start + "".join(" " if i % 8 == 7 else "w" for i in range(middle)) + end


def undeclared(length):
    return "float4 main() : COLOR0 { return %s; }\n" % ("n" * length)


def error_text(length):
    return words("#error ", length) + "\n" + WORKS


def missing_include(length):
    return words('#include "', length, '"') + "\n" + WORKS


def joined_error(length):
    # Two lines that a backslash joins, which a preprocessor may quote as
    # one text (Wine's quotes the first).
    first = words("#error ", length // 2, " \\")
    return first + "\n" + words("", length - len(first) - 1) + "\n" + WORKS


def pasted(length):
    # Pieces of at most a word's bound each, that ## makes one: one macro
    # can paste as many as it has parameters.
    count = max(2, -(-length // WORD_BYTES))
    sizes = [length // count + (1 if i < length % count else 0) for i in range(count)]
    names = ["a%d" % i for i in range(count)]
    # A piece a line: a macro's arguments may span lines, and no line of
    # the file is then past its bound.
    return "#define JOIN(%s) %s\nfloat4 main() : COLOR0 { return JOIN(%s); }\n" % (
        ", ".join(names), "##".join(names), ",\n".join(chr(ord("p") + i % 8) * size
                                                      for i, size in enumerate(sizes)))


def typedef_dimensions(count):
    # Each typedef adds a dimension to the one before it, and the variable
    # the last: the compiler writes its type as "float[1][1]...".
    lines = ["typedef float T1[1];"] + ["typedef T%d T%d[1];" % (n - 1, n)
                                        for n in range(2, count)]
    return "\n".join(lines) + "\nfloat4 main() : COLOR0 { T%d v[1]; return v; }\n" % (count - 1)


def macro_made_marker(length):
    # HH makes a line "# 2 "name"" of the preprocessed text, which the
    # compiler reads as a line marker: it quotes the name in place of the
    # path. Up to the line's bound and one past, the name is a string of the
    # file, on a line a byte shorter than the one that HH makes of it; far
    # past, three strings of a macro, each within the bound, on a short line.
    head = "#define HH # 2\n#define NAME %s\n" % words('"', 300, '"')
    tail = "\nfloat4 main() : COLOR0 { return g_missing; }\n"
    if length <= LINE_BYTES + 1:
        return head + words('HH "', length - 1, '"') + tail
    return head + "HH" + " NAME" * (length // 300) + tail


def refused_line(n, path):
    return "%s:1: a line of %d bytes, more than the %d" % (path, n, LINE_BYTES)


# Each kind of what the compiler quotes: (id, the shader that quotes it at a
# length, its bound, what the refusal of a length past it starts with after
# the prefix and path, given the length and the shader's path, a length
# far past: one that once ended the program, or the longest the kind can
# make).
KINDS = [
    ("word", undeclared, WORD_BYTES,
     lambda n, path: "%s:1: a word of %d bytes, more than the %d" % (path, n, WORD_BYTES),
     1100),
    ("error_text", error_text, LINE_BYTES, refused_line, 1100),
    ("included_name", missing_include, LINE_BYTES, refused_line, 1000),
    ("joined_lines", joined_error, LINE_BYTES,
     lambda n, path: "%s:1: a line of %d bytes (with the 1 after it that backslashes join to "
                     "it), more than the %d" % (path, n, LINE_BYTES), 1100),
    # Nine pieces of the bound: what one macro of nine parameters pastes.
    ("pasted_word", pasted, WORD_BYTES,
     lambda n, path: "%s, preprocessed, line 2: its macros make a word of %d bytes, more "
                     "than the %d" % (path, n, WORD_BYTES), 9 * WORD_BYTES),
    # The typedef one past the bound is refused, however many follow it.
    ("array_dimensions", typedef_dimensions, ARRAY_DIMENSIONS,
     lambda n, path: "%s, preprocessed, line %d: a type of %d array dimensions, its typedefs' "
                     "included, more than the %d" % (path, ARRAY_DIMENSIONS + 1,
                                                     ARRAY_DIMENSIONS + 1, ARRAY_DIMENSIONS),
     400),
    ("macro_made_marker", macro_made_marker, LINE_BYTES,
     # Far past, the macros make a line of about the length.
     lambda n, path: "%s, preprocessed, line 3: a line of " % path + (
         "%d bytes that holds a #, more than the %d" % (n, LINE_BYTES) if n <= LINE_BYTES + 1
         else ""), 1100),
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
@pytest.mark.cost(2)
def test_past_the_bound_the_start_ups_box_says_what_is_too_long(launch, tmp_path, kind):
    # One run, each stage a length: the fragment shader (built first) one
    # past the bound, the vertex shader far past it. The program checks a
    # file before the compiler sees it, whichever stage it is for.
    _, make, bound, refused, far = kind
    log_path = tmp_path / "stderr.txt"
    with open(log_path, "wb") as log:
        game = launch(files={"data/Quad.ps.hlsl": make(bound + 1),
                             "data/Quad.vs.hlsl": make(far)}, stderr=log)
        game.window()
        for caption, prefix, path, length in (
                ("No Fragment Shader", FRAGMENT_PREFIX, "data/Quad.ps.hlsl", bound + 1),
                ("No Vertex Shader", VERTEX_PREFIX, "data/Quad.vs.hlsl", far)):
            box = box_after_window(game, 20000)
            assert box["box"], "no box for %s within 20 s" % path
            assert box["caption"] == caption, box
            assert box["text"].startswith(prefix + path + ":\n" + refused(length, path)), \
                box["text"]
            check_fits(box)
            game.press_ok()
        assert game.next_box() is None, "a third box followed"
        game.close()
        assert game.exit_code() == 0
    longest, _ = longest_err_line(log_path)
    assert longest <= LISTING_LINE_BYTES, "a listing line of %d bytes" % longest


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


# The largest array dimension that the compiler takes, which it writes in
# full in a type ("A[65536]").
LARGEST_DIMENSION = 65536


def two_types_one_message(length, dimensions):
    """A shader whose one error quotes two types, each a name of the length
    with the dimensions: the most that any of the compiler's messages
    quotes. The first has every dimension the largest; the second, one: the
    compiler would try to copy two arrays so large element by element, and
    hold the start-up for good (the README's "arrays of millions")."""
    a, b = "A" + "a" * (length - 1), "B" + "b" * (length - 1)
    return ("struct %s { float x; };\nstruct %s { float2 y; };\n"
            "float4 main() : COLOR0 {\n%s a%s;\n%s b%s;\na = b;\nreturn 1; }\n" % (
                a, b, a, "[%d]" % LARGEST_DIMENSION * dimensions,
                b, "[%d]" % LARGEST_DIMENSION + "[1]" * (dimensions - 1)))


@pytest.mark.cost(3)
def test_the_longest_line_that_the_bounds_allow_is_well_under_wines_kilobyte(launch, tmp_path):
    # The path at its bound, quoted at the start of the line, and a message
    # that quotes two types at theirs.
    folder = folder_with(tmp_path, {})
    path = deep_path(folder, SHADER_PATH_BYTES)
    with open(os.path.join(folder, path), "w") as out:
        out.write(two_types_one_message(WORD_BYTES, ARRAY_DIMENSIONS))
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
    largest = len("[%d]" % LARGEST_DIMENSION)
    types = 2 * WORD_BYTES + (ARRAY_DIMENSIONS + 1) * largest + (ARRAY_DIMENSIONS - 1) * len("[1]")
    assert longest >= SHADER_PATH_BYTES + types, longest
    assert longest <= LISTING_LINE_BYTES, longest
    print("the longest line of the listing: %d bytes" % longest)


# Long text that keeps within the bounds builds: lines of code, comments
# and a macro's body each under the line's bound, a number of the word's,
# and a line of the preprocessed text, without a #, far past the line's.
WITHIN_THE_BOUNDS = [
    ("expression", "float4 main() : COLOR0 { return float4(1, 1, 1, %s); }\n" %
     " +\n".join(["0.001"] * 400)),
    ("comment", "/*\n%s*/\n%s" % (("c" * 100 + "\n") * 2000, WORKS)),
    ("number", "float4 main() : COLOR0 { return float4(1, 1, 1, 0.%s); }\n" % (
        "5" * (WORD_BYTES - 1))),
    ("warning_text", words("#warning ", LINE_BYTES) + "\n" + WORKS),
    ("define_body", "#define LONG %s\n%s" % (" \\\n".join(["1 + 1 + 1 + 1"] * 20), WORKS)),
    ("long_expansion", "#define M 0.001 + 0.001 + 0.001 + 0.001\n#define M4 M + M + M + M\n"
     "#define M16 M4 + M4 + M4 + M4\n"
     "float4 main() : COLOR0 { return float4(1, 1, 1, M16 + M16 + M16 + M16); }\n"),
]


@pytest.mark.parametrize("shader", [text for _, text in WITHIN_THE_BOUNDS],
                         ids=[name for name, _ in WITHIN_THE_BOUNDS])
def test_long_text_within_the_bounds_builds(launch, shader):
    game = launch(files={"data/Quad.ps.hlsl": shader})
    game.window()
    assert game.next_box() is None, "a box for a shader that builds"
    game.close()
    assert game.exit_code() == 0


@pytest.mark.parametrize("kind", KINDS, ids=IDS)
@pytest.mark.cost(2)
def test_on_a_save_the_compiler_quotes_at_the_bound_and_past_it_the_title_says_what_is_too_long(
        launch, tmp_path, kind):
    _, make, bound, refused, far = kind
    watched = Watched(launch, tmp_path)
    game = watched.game
    assert default_tint(game.wait_for_client(default_tint))

    # At the bound the compiler's own listing, which Wine writes to its err
    # channel, every line of it within the promised length.
    watched.write("Quad.ps.hlsl", make(bound))
    # Each failed reload writes its full text to standard error once, then
    # sets the title: counted, each save's own failure is waited for.
    assert watched.wait_until(lambda: watched.said(FRAGMENT_PREFIX) == 1 and
                              watched.title() != TITLE or not game.running(), SHOWN_BOUND_S), \
        "%d failed reloads of one save at the bound" % watched.said(FRAGMENT_PREFIX)
    at_bound_title = watched.title()
    assert at_bound_title.startswith(TITLE + " - fragment shader: "), at_bound_title
    assert "more than the" not in at_bound_title, "refused at the bound: " + at_bound_title
    longest, written = longest_err_line(watched.log_path)
    assert written, "Wine wrote no line of the compiler's listing"
    assert longest <= LISTING_LINE_BYTES, "a listing line of %d bytes at the bound" % longest
    print("%s at %d: the longest line of the listing is %d bytes" % (kind[0], bound, longest))

    for failures, length in enumerate((bound + 1, far), start=2):
        # Two refusals may read alike in the title: the count tells them apart.
        watched.write("Quad.ps.hlsl", make(length))
        said = TITLE + " - fragment shader: " + refused(length, "data/Quad.ps.hlsl")

        def shown(title):
            # The title's own cut leaves the start of it.
            return said.startswith(title.rstrip(".")) or title.startswith(said)

        assert watched.wait_until(lambda: watched.said(FRAGMENT_PREFIX) == failures and
                                  shown(watched.title()) or not game.running(), SHOWN_BOUND_S), \
            "after the save of %d, %d failed reloads (not %d) and the title %r" % (
                length, watched.said(FRAGMENT_PREFIX), failures, watched.title())
        assert game.running(), "the program ended after a save of %d" % length
        title = watched.title()
        assert "more than the" in title or len(title) < len(said), title
    assert watched.answers(), "the window did not answer after the saves"
    assert default_tint(game.client()), "the last good picture did not stay"
    game.close()
    assert game.exit_code() == 0
