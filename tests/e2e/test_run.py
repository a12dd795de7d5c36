"""What tools/run does without a display of the user's: every wait has its
bound, and passing one ends the program and says so, on stand-ins that are
slow to show their window, never show it, or do not close. Each runs on the
test's own seat, and looks only at its own prefix's processes."""

import os
import subprocess
import sys
import time

import pytest

from harness import paths
from harness.game import boot_prefix, processes_running, seat
from conftest import ENDING_BOUND_S

CAPTURE = os.path.join(paths.REPO, "tools", "capture.py")
# What a bound may be overrun by (the polls, the end of the program and of
# its Wine server, on a busy machine) and still tell a bound kept from one
# waited out at its default, the least of which is 20 s.
SLACK_S = 15


def capture(tmp_path, program, *arguments, probe=None, **bounds):
    display, prefix = seat()
    env = dict(os.environ, DISPLAY=display, WINEPREFIX=prefix)
    if probe:
        env[paths.PROBE_VARIABLE] = probe
    for step, seconds in bounds.items():
        env["MYGAME_RUN_%s_S" % step.upper()] = str(seconds)
    picture = tmp_path / "screenshot.png"
    started = time.monotonic()
    result = subprocess.run([sys.executable, CAPTURE, str(picture), program] + list(arguments),
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            timeout=180)
    return result, time.monotonic() - started, picture


def wine_processes(prefix):
    """Every process of Wine's in the prefix: its server, services and
    programs."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            exe = os.readlink("/proc/%s/exe" % entry)
            with open("/proc/%s/environ" % entry, "rb") as f:
                variables = set(f.read().split(b"\0"))
        except OSError:
            continue
        if "/wine" in exe and ("WINEPREFIX=" + prefix).encode() in variables:
            found.append((int(entry), exe))
    return found


def server_folders(prefix):
    """The folders that Wine keeps in the temporary folder for the prefix's
    server (Debian's wineserver: $TMPDIR/wine-XXXXXX/server-DEVICE-INODE)."""
    status = os.stat(prefix)
    name = "server-%x-%x" % (status.st_dev, status.st_ino)
    temporary = os.environ.get("TMPDIR") or "/tmp"
    return [os.path.join(temporary, entry, name) for entry in os.listdir(temporary)
            if entry.startswith("wine-") and os.path.isdir(os.path.join(temporary, entry, name))]


@pytest.fixture
def seat_booted_again():
    """The seat's prefix, whose server the test ends, booted again after it
    for the tests that follow on the seat."""
    display, prefix = seat()
    yield prefix
    boot_prefix(prefix, display)


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


@pytest.mark.cost(3)
def test_the_game_is_pictured_in_its_frame_closed_and_exits_zero(tmp_path):
    result, _, picture = capture(tmp_path, paths.program())
    assert result.returncode == 0, result.stdout
    assert result.stdout.splitlines() == ["MyGame.exe exited with code 0",
                                          "Screenshot: %s" % picture], result.stdout
    # The outer window, as openbox frames it: 796 by 596, about the 800 by
    # 600 of the window itself.
    width, height = png_size(picture)
    assert 790 <= width <= 820 and 590 <= height <= 640, (width, height)
    # Its Linux process may take a moment to go after Windows has it ended.
    deadline = time.monotonic() + ENDING_BOUND_S
    while processes_running(paths.program(), seat()[1]) and time.monotonic() < deadline:
        time.sleep(0.05)
    assert not processes_running(paths.program(), seat()[1]), \
        "MyGame.exe was left running %d s after its exit" % ENDING_BOUND_S


@pytest.mark.cost(4)
def test_a_late_window_is_waited_for_and_the_wait_said(tmp_path):
    # The wait is said after 5 s (half the bound, or less); the window comes
    # after 7, with the rest of the bound to spare for a busy machine.
    result, _, picture = capture(tmp_path, paths.standin(), "late=7000", window=20)
    assert result.returncode == 0, result.stdout
    assert result.stdout.splitlines() == [
        "Waiting for the window (up to 20 s): the first start in a new Wine prefix takes longer",
        "standin.exe exited with code 0", "Screenshot: %s" % picture], result.stdout
    assert not processes_running(paths.standin(), seat()[1]), \
        "the stand-in was left running"


@pytest.mark.parametrize("arguments, bounds, said, within", [
    pytest.param(["nowindow"], {"window": 2},
                 ["Waiting for the window (up to 2 s): the first start in a new Wine prefix "
                  "takes longer",
                  "The window did not appear within 2 s; standin.exe was ended"], 2,
                 id="no_window_ends_the_program"),
    pytest.param(["stubborn"], {"exit": 1},
                 ["standin.exe did not exit within 1 s of being closed; "
                  "standin.exe was ended"], 1,
                 id="a_program_that_does_not_close_is_ended"),
    # A probe that never answers (a prefix that hangs at its first start does
    # this): the stand-in in its place, which says nothing on its output.
    pytest.param(["probe"], {"window": 2},
                 ["standin.exe did not start: the window probe did not answer 'start' within "
                  "2 s; every process of its Wine prefix was ended"], 2,
                 id="a_probe_that_never_answers"),
])
@pytest.mark.cost(4)
def test_a_passed_bound_ends_every_process_of_the_prefix_and_says_so(
        tmp_path, seat_booted_again, arguments, bounds, said, within):
    probe = paths.standin() if arguments == ["probe"] else None
    result, seconds, picture = capture(tmp_path, paths.standin(),
                                       *(arguments if not probe else ()), probe=probe,
                                       **bounds)
    assert result.returncode == 1, result.stdout
    assert result.stdout.splitlines() == said, result.stdout
    assert seconds < within + SLACK_S, "it took %.1f s" % seconds
    if "nowindow" in arguments:
        assert not picture.exists(), "a picture was saved without a window"
    # The program, its prefix's server and services: nothing of the prefix
    # is left, and nothing of another's was touched.
    assert not wine_processes(seat_booted_again), "left running: %r" % (
        wine_processes(seat_booted_again),)
    assert not server_folders(seat_booted_again), "left in the temporary folder: %r" % (
        server_folders(seat_booted_again),)
    base = os.environ.get("WINEPREFIX")
    if base and base != seat_booted_again:
        assert wine_processes(base), "the Wine server of %s was ended too" % base
