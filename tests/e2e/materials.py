"""What the end-to-end tests of the material and its shaders share: the
material's text and a folder to run it in, the start-up's one box as the
user is shown it, and a game whose files are saved while it runs."""

import os
import shutil
import time

from harness import paths
from harness.pictures import close_color, quad_centre, quad_shown
from promised import MATERIAL_FILE_BYTES, SETTLE_SECONDS, SHADER_SOURCE_BYTES

# How the boxes' texts start.
FRAGMENT_PREFIX = "DirectX failed to compiled the fragment shader from the file "
VERTEX_PREFIX = "DirectX failed to compiled the vertex shader from the file "
LUA_PREFIX = "Failed to read the material file data/DefaultMaterial.mat.lua:\n"
TITLE = "My Game Window"
MIB = 1024 * 1024
TWO_GIB = 2 << 30
# What a box may take up: all of it on the smallest screen the program is
# meant for, so that its title and its OK button can be reached there.
SMALLEST_SCREEN = (800, 600)
# How long a save may take to reach the screen before it counts as never
# taken: far past the tens of milliseconds in which a save shows, which
# ChangeWatchTest holds on a clock of its own and tools/bench measures here,
# so that a busy machine does not fail it. And a wait for anything that must
# not happen.
SHOWN_BOUND_S = 10.0
QUIET_S = 1.0


def material(vs="data/Quad.vs.hlsl", ps="data/Quad.ps.hlsl", color="{ 255, 204, 153 }"):
    return "return { vs_path = %r, ps_path = %r, color = %s }" % (vs, ps, color)


def with_material(content):
    return {"data/DefaultMaterial.mat.lua": content}


def shader_past_its_cap(path, size):
    """What the program says of a shader source of the size, past its cap."""
    return "%s is %d bytes, more than the %d bytes that a shader source may have" % (
        path, size, SHADER_SOURCE_BYTES)


def material_past_its_cap(size):
    return ("data/DefaultMaterial.mat.lua is %d bytes, more than the %d bytes that a material "
            "file may have" % (size, MATERIAL_FILE_BYTES))


def folder_with(tmp_path, files):
    """A folder for the program: the repository's data/ and the given files,
    TWO_GIB for a sparse file of that size."""
    shutil.copytree(os.path.join(paths.REPO, "data"), str(tmp_path / "data"))
    for name, content in files.items():
        path = tmp_path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        if content == TWO_GIB:
            path.touch()
            os.truncate(str(path), TWO_GIB)
        else:
            path.write_bytes(content.encode() if isinstance(content, str) else content)
    return str(tmp_path)


def box_after_window(game, timeout_ms):
    """The first box, waited for so long from the window's coming. A bound
    on a wait, not on the program: how soon a box comes is the machine's."""
    game.window()
    return game.box(timeout_ms)


def check_fits(box):
    x, y, width, height = box["rect"]
    assert width <= SMALLEST_SCREEN[0] and height <= SMALLEST_SCREEN[1], \
        "a box of %dx%d" % (width, height)
    screen_width, screen_height = box["screen"]
    assert x >= 0 and y >= 0 and x + width <= screen_width and y + height <= screen_height, \
        "a box at %r, off the %dx%d screen" % (box["rect"], screen_width, screen_height)


def dismiss_the_only_box(game):
    """Presses the box's OK: no second box follows, and the program runs on."""
    game.press_ok()
    assert game.next_box() is None, "a second box followed"
    assert game.running(), "the program ended after the box"


def dismiss_the_only_box_and_close(game):
    dismiss_the_only_box(game)
    game.close()
    assert game.exit_code() == 0


def boxed_once(game, caption, start):
    """The one box of the start-up, checked to start so, fit the smallest
    screen and be the only one; the program runs on."""
    box = box_after_window(game, 20000)
    assert box["box"], "no box within 20 s"
    assert box["caption"] == caption, box
    assert box["text"].startswith(start), box["text"]
    check_fits(box)
    dismiss_the_only_box(game)
    return box


# Tints for tinted_by's include.
WHITE_TINT = "#define TINT float3(1.0, 1.0, 1.0)\n"
GREEN_TINT = "#define TINT float3(0.0, 1.0, 0.0)\n"


def tinted_by(include):
    """The repository's fragment shader with its tint taken from a file that
    it includes, TINT of it."""
    return ('#include "%s"\n'
            "float3 g_colorModifier;\n"
            "float4 main(float4 color : COLOR0) : COLOR0\n"
            "{\n    return float4(color.rgb * g_colorModifier * TINT, color.a);\n}\n" % include)


def centre(image):
    pixel = quad_centre(image)
    assert pixel, "no quad on the screen"
    return pixel


def green(image):
    return quad_shown(image) and close_color(centre(image), (0, 255, 0))


def green_tint(image):
    # The middle of the quad: the mean of its greys (125), tinted 255, 204,
    # 153, then green.
    return quad_shown(image) and close_color(centre(image), (0, 100, 0), 10)


def default_tint(image):
    # The middle of the quad: the mean of its greys (125), tinted 255, 204, 153.
    return quad_shown(image) and close_color(centre(image), (125, 100, 75), 10)


class Watched:
    """A game whose standard error is kept, in a scratch folder whose data/
    files the test rewrites."""

    def __init__(self, launch, tmp_path, arguments=(), files=None):
        self.log_path = tmp_path / "stderr.txt"
        self.log = open(self.log_path, "wb")
        # The program keeps its priority (Game.yield_frames): a save is
        # rebuilt on its watcher's thread, whose material run is bounded by
        # the clock, and at the lowest priority on two busy cores the 2 s
        # bound came before what the test waited for.
        self.game = launch(stderr=self.log, arguments=arguments, files=files, yields=False)
        self.game.window()

    def path(self, name):
        return os.path.join(self.game.scratch, "data", name)

    def read(self, name):
        with open(self.path(name)) as f:
            return f.read()

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)

    def said(self, line_start):
        """How many lines of standard error start so."""
        self.log.flush()
        with open(self.log_path, errors="replace") as f:
            return sum(1 for line in f if line.startswith(line_start))

    def title(self):
        return self.game.window()["title"]

    def wait_for_title(self, predicate, timeout_s=SHOWN_BOUND_S):
        deadline = time.monotonic() + timeout_s
        while True:
            title = self.title()
            if predicate(title) or time.monotonic() > deadline:
                return title
            time.sleep(0.1)

    def wait_until(self, predicate, timeout_s):
        # Looked at often: a reload takes tens of milliseconds, and a test
        # of hundreds of them would otherwise wait mostly on its own looks.
        deadline = time.monotonic() + timeout_s
        while not predicate() and time.monotonic() < deadline:
            time.sleep(0.005)
        return predicate()

    def looked_at(self):
        """Returns once the watcher has taken every save made so far: the
        vertex shader saved again as it is, and its reload waited for. The
        look that takes it looks at every watched file, so a change made
        before it that was to be taken (a second reload of one save, an
        old path still watched) has been by then: no fixed wait is needed
        to see that nothing more comes."""
        reloads = self.said("Reloaded the vertex shader")
        # A change stays the same for the settle time before it is taken:
        # one made just now settles with this one or before it.
        time.sleep(SETTLE_SECONDS)
        self.write("Quad.vs.hlsl", self.read("Quad.vs.hlsl"))
        assert self.wait_until(lambda: self.said("Reloaded the vertex shader") > reloads,
                               SHOWN_BOUND_S), "the watcher did not take a save of the vertex shader"

    def answers(self):
        # Within a second: a window held by a run of 2 s would miss it, a
        # busy machine's does not.
        return self.game.command("answers 1000", 10)["answered"]

    def save_broken(self, name, text, last_good):
        """Saves a file that does not build: the title that says why, once
        the window has answered and the last good picture (last_good of
        the image) is seen to stay."""
        self.write(name, text)
        title = self.wait_for_title(lambda t: t != TITLE)
        assert self.answers(), "the window did not answer after a broken save"
        assert last_good(self.game.client()), "a broken save did not keep the last good picture"
        return title

    def save_mended(self, name, text, shown=default_tint):
        """Saves a file that builds again: the title says nothing more, and
        the picture (shown of the image) comes back."""
        self.write(name, text)
        assert self.wait_for_title(lambda t: t == TITLE) == TITLE
        assert shown(self.game.wait_for_client(shown, SHOWN_BOUND_S))
