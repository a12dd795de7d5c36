"""The harness's judges, each shown a right answer and a wrong one on a
picture, a box or a process made for it: a judge that cannot say no would
turn a real fault into a pass."""

import subprocess
import time

import pytest

from harness.game import Game, processes_running
from harness.pictures import (check_picture, close_color, expected_corners,
                              is_black, quad_bounds, quad_shown)
from harness.screen import Image

import promised

pytestmark = pytest.mark.offscreen

BLACK = (0, 0, 0)
TINT = (1.0, 0.8, 0.6)


def picture(width, height, fill=BLACK, rectangles=()):
    """An image of one colour with rectangles (x, y, width, height, colour)
    painted on it, the later over the earlier."""
    pixels = [[fill] * width for _ in range(height)]
    for x, y, w, h, color in rectangles:
        for row in range(y, y + h):
            for column in range(x, x + w):
                pixels[row][column] = color
    return Image(width, height, [bytes(v for p in row for v in p) for row in pixels])


class Shown:
    """What a judge asks of a game: the picture it shows, and where a check
    expects something (kept, never judged)."""

    def __init__(self, image):
        self.image = image
        self.window_info = None

    def wait_for_client(self, predicate, timeout_s=15):
        return self.image

    def grab(self):
        return self.image

    def expect(self, *region):
        pass

    def window_origin(self):
        return (0, 0)


@pytest.mark.parametrize("actual, expected, close", [
    ((100, 80, 60), (100, 80, 60), True),
    ((108, 72, 68), (100, 80, 60), True),
    ((109, 80, 60), (100, 80, 60), False),
    ((100, 80, 51), (100, 80, 60), False),
    ((0, 0, 0), (255, 255, 255), False),
], ids=["same", "each_channel_at_the_tolerance", "red_one_past", "blue_one_past_below",
        "black_for_white"])
def test_a_colour_is_close_only_when_every_channel_is(actual, expected, close):
    assert close_color(actual, expected) is close


def default_picture(width=200, height=160, corner_error=(0, 0, 0), shift=0, size=None,
                    background=BLACK, extra=()):
    """The default picture as the program draws it: a quad of a quarter of the
    area in its middle, each quarter of it the grey of its corner, tinted;
    and the extra rectangles over it."""
    qw, qh = size or (width // 4, height // 4)
    left, top = (width - qw) // 2 + shift, (height - qh) // 2
    colours = expected_corners(TINT)
    bad = tuple(min(255, c + e) for c, e in zip(colours["top right"], corner_error))
    return picture(width, height, background, list(extra) + [
        (left, top, qw // 2, qh // 2, colours["top left"]),
        (left + qw // 2, top, qw - qw // 2, qh // 2, bad),
        (left, top + qh // 2, qw // 2, qh - qh // 2, colours["bottom left"]),
        (left + qw // 2, top + qh // 2, qw - qw // 2, qh - qh // 2, colours["bottom right"]),
    ])


def test_the_default_picture_is_judged_right_and_each_fault_of_it_wrong():
    check_picture(Shown(default_picture()), TINT)
    check_picture(Shown(default_picture(corner_error=(12, 0, 0))), TINT)
    for wrong in (default_picture(corner_error=(13, 0, 0)),
                  default_picture(corner_error=(0, 0, 13)),
                  default_picture(shift=5),
                  default_picture(size=(58, 40))):
        with pytest.raises(AssertionError):
            check_picture(Shown(wrong), TINT)


def test_black_is_within_its_tolerance_and_one_past_it_is_not():
    assert is_black((6, 6, 6)) and is_black((0, 6, 0))
    assert not is_black((7, 0, 0)) and not is_black((0, 0, 7))


def test_a_quad_is_shown_only_on_a_black_background():
    assert quad_shown(default_picture())
    assert not quad_shown(picture(200, 160))
    # The window's own white background, before the first frame.
    assert not quad_shown(picture(200, 160, (255, 255, 255)))
    # Black as the screen may give it back, and a grey one step past it.
    assert quad_shown(default_picture(background=(6, 6, 6)))
    assert not quad_shown(default_picture(background=(7, 7, 7)))
    assert not quad_shown(default_picture(background=(0, 7, 0)))


def test_the_quads_bounds_end_where_black_begins():
    near_black = picture(40, 30, BLACK, [(10, 10, 5, 5, (200, 200, 200)),
                                         (16, 10, 1, 1, (6, 6, 6))])
    assert quad_bounds(near_black) == (10, 10, 14, 14)
    just_lit = picture(40, 30, BLACK, [(10, 10, 5, 5, (200, 200, 200)),
                                       (16, 10, 1, 1, (0, 0, 7))])
    assert quad_bounds(just_lit) == (10, 10, 16, 14)


def box_picture(flat_part=None):
    parts = {"text": (10, 10, 60, 12), "icon": (80, 10, 16, 16), "ok": (40, 40, 30, 12)}
    rectangles = []
    for name, (x, y, w, h) in parts.items():
        rectangles.append((x, y, w, h, (240, 240, 240)))
        if name != flat_part:
            # A glyph: a mark of another colour inside the part.
            rectangles.append((x + 2, y + 2, 3, 3, BLACK))
    return picture(120, 60, (240, 240, 240), rectangles), {
        "parts": {name: list(rect) for name, rect in parts.items()}}


def test_a_box_is_drawn_only_when_each_part_shows_more_than_one_colour():
    image, box = box_picture()
    Game.check_box_drawn(Shown(image), box)
    for part in ("text", "icon", "ok"):
        image, box = box_picture(flat_part=part)
        with pytest.raises(AssertionError, match="the box's %s" % part):
            Game.check_box_drawn(Shown(image), box)
    image, box = box_picture()
    del box["parts"]["ok"]
    with pytest.raises(AssertionError, match="no ok control"):
        Game.check_box_drawn(Shown(image), box)


@pytest.fixture
def made_process(tmp_path):
    """A Linux process that looks as Wine runs a program: its command is the
    program's Windows path, and its environment names its prefix."""
    prefix = str(tmp_path / "prefix")
    process = subprocess.Popen(
        ["bash", "-c", r'exec -a "Z:\\games\\MyGame.exe" sleep 30'],
        env={"PATH": "/usr/bin:/bin", "WINEPREFIX": prefix})
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        with open("/proc/%d/cmdline" % process.pid, "rb") as f:
            if f.read().startswith(b"Z:"):
                break
        time.sleep(0.01)
    yield process.pid, prefix
    process.kill()
    process.wait()


def test_a_process_matches_only_by_its_program_and_its_prefix(made_process):
    pid, prefix = made_process
    assert pid in processes_running("/build/MyGame.exe", prefix)
    assert pid not in processes_running("/build/MyGame.exe", prefix + "-other")
    assert pid not in processes_running("/build/Game.exe", prefix)
    assert pid not in processes_running("/build/probe.exe", prefix)


def test_the_promised_figures_are_read_by_their_names_and_one_not_plain_is_refused(tmp_path):
    # The program's own header is read whole, a count as an int and a time as a float.
    assert isinstance(promised.SHADER_SOURCE_BYTES, int)
    assert isinstance(promised.SETTLE_SECONDS, float)
    header = tmp_path / "Promised.h"
    header.write_text("constexpr size_t kFileBytes = 1048576;\nconstexpr double kSeconds = 2.0;\n")
    assert promised.read(str(header)) == {"FILE_BYTES": 1048576, "SECONDS": 2.0}
    header.write_text("constexpr size_t kFileBytes = 1048576;\nconstexpr size_t kTwo = 1 << 21;\n")
    with pytest.raises(ImportError):
        promised.read(str(header))
