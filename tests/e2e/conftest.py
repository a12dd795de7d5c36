"""Fixtures of the end-to-end tests, the pictures that failures leave, and the
list of tests that ctest is given."""

import os
import re
import time

import pytest

from harness import paths
from harness.game import Game, processes_running, seat


# About how long an end-to-end case takes, in seconds, unless it says
# otherwise: ctest starts the longest first.
DEFAULT_COST = 1.5


def pytest_addoption(parser):
    parser.addoption("--ctest-list", metavar="FILE",
                     help="write 'label cost node-id' for each test to FILE, for ctest, and run "
                          "none")


def pytest_configure(config):
    config.addinivalue_line("markers", "offscreen: needs no display, program or Wine")
    config.addinivalue_line("markers", "cost(seconds): about how long the case takes, when it is "
                                       "much longer than most")
    config.addinivalue_line("markers", "alone: runs with no other test beside it, for a steady "
                                       "frame rate")
    config.addinivalue_line("markers", "both_stacks: runs on each Direct3D 9 of "
                                       "paths.D3D9_STACKS, whose outcome can differ")


def pytest_generate_tests(metafunc):
    """A case marked both_stacks runs once on each Direct3D 9, its id the
    stack's name ([dxvk]); every other case on Wine's own alone."""
    if "d3d9" in metafunc.fixturenames and metafunc.definition.get_closest_marker("both_stacks"):
        metafunc.parametrize("d3d9", paths.D3D9_STACKS, indirect=True)


def pytest_collection_modifyitems(config, items):
    listing = config.getoption("--ctest-list", default=None)
    if listing:
        with open(listing, "w") as out:
            for item in items:
                label = "unit" if item.get_closest_marker("offscreen") else "e2e"
                cost = item.get_closest_marker("cost")
                seconds = cost.args[0] if cost else (0 if label == "unit" else DEFAULT_COST)
                if item.get_closest_marker("alone"):
                    label += "-alone"
                out.write("%s %s %s\n" % (label, seconds, item.nodeid))
        items[:] = []


# The programs that a test may start; none may be left running after it.
OWN_PROGRAMS = (paths.program, paths.probe, paths.standin)
# How long an ended program's Linux process may take to go: on a busy
# machine, a second or more after Windows has the process ended.
ENDING_BOUND_S = 10


@pytest.fixture(autouse=True)
def nothing_left_running(request):
    """After each test that runs programs, none of them runs on in its seat's
    prefix. Set up first, so that it looks after every other fixture is gone."""
    if request.node.get_closest_marker("offscreen"):
        yield
        return
    prefix = seat()[1]
    yield

    def running():
        return [(os.path.basename(program()), pid) for program in OWN_PROGRAMS
                for pid in processes_running(program(), prefix)]

    deadline = time.monotonic() + ENDING_BOUND_S
    while running() and time.monotonic() < deadline:
        time.sleep(0.05)
    left = running()
    assert not left, "left running in %s, %d s after the test: %r" % (prefix, ENDING_BOUND_S,
                                                                     left)


# Wine's debug channels as a user's plain `wine MyGame.exe` has them, err
# and fixme on, for every program that a test starts: what the platform
# prints of the program's input is input too (a line of its err channel
# past a kilobyte ends the program). The tools keep them off
# (tools/wine/env.sh).
WINE_DEFAULT_DEBUG = "err+all,fixme+all"


@pytest.fixture
def d3d9(request):
    """The Direct3D 9 that the case's games run on."""
    return getattr(request, "param", "wined3d")


@pytest.fixture
def launch(request, d3d9):
    """Starts games, MyGame.exe each (see harness.Game), on the case's
    Direct3D 9, with Wine's own debug channels unless env= says otherwise,
    and ends whatever is left of them after the test."""
    games = []
    request.node.games = games
    request.node.d3d9 = d3d9

    def start(**options):
        options["env"] = dict({"WINEDEBUG": WINE_DEFAULT_DEBUG}, **(options.get("env") or {}))
        options.setdefault("d3d9", d3d9)
        # A case timed against the program's frames keeps them at their
        # priority, and runs alone.
        options.setdefault("yields", request.node.get_closest_marker("alone") is None)
        game = Game(**options)
        games.append(game)
        return game

    yield start
    for game in games:
        game.stop()


@pytest.fixture
def game(launch):
    """The program with the repository's data, its main window up."""
    started = launch()
    started.window()
    return started


def _picture_name(nodeid):
    return re.sub(r"[^A-Za-z0-9._\[\]-]+", "_", nodeid.replace("::", ".").replace("/", "."))


def _pictures(item):
    folder = paths.failures()
    base = os.path.join(folder, _picture_name(item.nodeid))
    return folder, base


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if report.when == "setup":
        # A picture from an earlier run would speak of a failure that is gone.
        _, base = _pictures(item)
        for suffix in (".png", ".window.png", ".expected.png"):
            if os.path.exists(base + suffix):
                os.remove(base + suffix)
    if report.when != "call" or not report.failed:
        return
    saved = []
    for index, game in enumerate(getattr(item, "games", [])):
        saved += _save_pictures(item, game, index)
    if saved:
        report.sections.append(("failure pictures", "\n".join(saved)))
    if getattr(item, "games", None):
        report.sections.append(("Direct3D 9", _stack_said(getattr(item, "d3d9", "wined3d"))))


def _stack_said(d3d9):
    """Which Direct3D 9 a failed case ran on, for its report."""
    if d3d9 == "dxvk":
        version = os.path.join(os.path.dirname(paths.program("dxvk")), "version")
        said = open(version).read().strip() if os.path.exists(version) else "of no known version"
        return "DXVK %s (d3d9.dll beside %s), on lavapipe" % (said, paths.program("dxvk"))
    return "Wine's own (wined3d), on OpenGL"


def _save_pictures(item, game, index):
    """The last screen this game's test saw (grabbed now if it saw none): the
    client area, the whole window, and the client area with the regions that
    the test expected drawn on it."""
    folder, base = _pictures(item)
    if index:
        base += ".game%d" % (index + 1)
    try:
        image = game.last_screen or game.grab()
    except Exception as error:  # the failure itself matters more than its picture
        return ["no picture: %s" % error]
    os.makedirs(folder, exist_ok=True)
    saved = []
    info = game.window_info
    if info:
        x, y, width, height = info["client"]
        client = image.crop(x, y, width, height)
        client.save_png(base + ".png")
        saved.append("%s (client area, %dx%d)" % (base + ".png", client.width, client.height))
        left, top, outer_width, outer_height = info["rect"]
        window = image.crop(left, top, outer_width, outer_height)
        window.save_png(base + ".window.png")
        saved.append("%s (window, %dx%d)" % (base + ".window.png", window.width, window.height))
        if game.expected:
            client.outlined(game.expected).save_png(base + ".expected.png")
            saved.append("%s (client area with the expected regions)" % (base + ".expected.png"))
    else:
        image.save_png(base + ".png")
        saved.append("%s (screen, %dx%d; no window was found)" % (base + ".png", image.width,
                                                                  image.height))
    return saved
