"""What tools/run does without a display of the user's: every wait has its
bound, and passing one ends the program and says so, on stand-ins that are
slow to show their window, never show it, or do not close."""

import os
import subprocess
import sys
import time

import pytest

from harness import REPO, processes_running

CAPTURE = os.path.join(REPO, "tools", "capture.py")
# What a bound may be overrun by: the one-second polls, the end of the program
# and of its Wine server.
SLACK_S = 8


def capture(tmp_path, program, *arguments, **bounds):
    env = dict(os.environ)
    for step, seconds in bounds.items():
        env["MYGAME_RUN_%s_S" % step.upper()] = str(seconds)
    picture = tmp_path / "screenshot.png"
    started = time.monotonic()
    result = subprocess.run([sys.executable, CAPTURE, str(picture), program] + list(arguments),
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            timeout=180)
    return result, time.monotonic() - started, picture


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


def test_the_game_is_pictured_in_its_frame_closed_and_exits_zero(tmp_path):
    result, _, picture = capture(tmp_path, os.environ["MYGAME_EXE"])
    assert result.returncode == 0, result.stdout
    assert result.stdout.splitlines() == ["MyGame.exe exited with code 0",
                                          "Screenshot: %s" % picture], result.stdout
    # The outer window, as framed: about the 800 by 600 of the window itself.
    width, height = png_size(picture)
    assert 790 <= width <= 820 and 590 <= height <= 640, (width, height)
    assert not processes_running(os.environ["MYGAME_EXE"]), "MyGame.exe was left running"


@pytest.mark.parametrize("arguments, bounds, returncode, said, within", [
    pytest.param(["late=6000"], {"window": 20}, 0,
                 ["Waiting for the window (up to 20 s): the first start in a new Wine prefix "
                  "takes longer", "e2e_standin.exe exited with code 0"], None,
                 id="late_window_is_waited_for_and_said"),
    pytest.param(["nowindow"], {"window": 3}, 1,
                 ["Waiting for the window (up to 3 s): the first start in a new Wine prefix "
                  "takes longer",
                  "The window did not appear within 3 s; e2e_standin.exe was ended"], 3,
                 id="no_window_ends_the_program"),
    pytest.param(["stubborn"], {"exit": 2}, 1,
                 ["e2e_standin.exe did not exit within 2 s of being closed; "
                  "e2e_standin.exe was ended"], 2,
                 id="a_program_that_does_not_close_is_ended"),
])
def test_each_wait_is_bounded_and_its_end_said_in_one_line(tmp_path, arguments, bounds,
                                                            returncode, said, within):
    standin = os.environ["MYGAME_STANDIN"]
    result, seconds, picture = capture(tmp_path, standin, *arguments, **bounds)
    assert result.returncode == returncode, result.stdout
    lines = result.stdout.splitlines()
    assert lines[:len(said)] == said, result.stdout
    if returncode == 0:
        assert lines[len(said):] == ["Screenshot: %s" % picture], result.stdout
    elif within is not None:
        assert seconds < within + SLACK_S, "it took %.1f s" % seconds
    if returncode != 0 and "nowindow" in arguments:
        assert not picture.exists(), "a picture was saved without a window"
    assert not processes_running(standin), "the stand-in was left running"

