"""The screen grab of the harness itself: a grab that a vanishing window
spoils is tried again, and anything else fails at once."""

import re
import struct
import subprocess

import pytest

import screen

pytestmark = pytest.mark.offscreen


def xwd_image(width, height, pixel):
    """An xwd dump of a 24-bit TrueColor screen filled with one pixel."""
    header = struct.pack(">25I", 100, 7, 2, 24, width, height, 0, 0, 32, 0, 32, 32, 4 * width,
                         4, 0xFF0000, 0xFF00, 0xFF, 8, 0, 0, width, height, 0, 0, 0)
    red, green, blue = pixel
    return header + struct.pack("<I", red << 16 | green << 8 | blue) * (width * height)


class FakeXwd:
    """Stands in for subprocess.run: fails with the given errors first, then
    dumps the screen."""

    def __init__(self, errors):
        self.errors = list(errors)
        self.calls = 0

    def __call__(self, command, **_):
        assert command[0] == "xwd"
        self.calls += 1
        if self.errors:
            return subprocess.CompletedProcess(command, 1, b"", self.errors.pop(0))
        return subprocess.CompletedProcess(command, 0, xwd_image(4, 3, (10, 20, 30)), b"")


@pytest.fixture
def xwd(monkeypatch):
    def install(*errors):
        fake = FakeXwd(errors)
        monkeypatch.setattr(screen.subprocess, "run", fake)
        monkeypatch.setattr(screen.time, "sleep", lambda _: None)
        return fake
    return install


BAD_WINDOW = b"X Error of failed request:  BadWindow (invalid Window parameter)\n"


@pytest.mark.parametrize("errors", [
    pytest.param([], id="first_time"),
    pytest.param([BAD_WINDOW], id="after_a_window_went_away"),
    pytest.param([BAD_WINDOW] * (screen.GRAB_ATTEMPTS - 1), id="on_the_last_attempt"),
])
def test_a_grab_succeeds_once_xwd_sees_a_steady_screen(xwd, errors):
    fake = xwd(*errors)
    image = screen.grab()
    assert (image.width, image.height) == (4, 3)
    assert image.pixel(3, 2) == (10, 20, 30)
    assert fake.calls == len(errors) + 1


@pytest.mark.parametrize("errors, calls", [
    pytest.param([BAD_WINDOW] * screen.GRAB_ATTEMPTS, screen.GRAB_ATTEMPTS,
                 id="windows_keep_going_away"),
    pytest.param([b"xwd: unable to open display ':99'\n"], 1, id="no_display"),
])
def test_a_grab_that_cannot_succeed_is_an_error(xwd, errors, calls):
    fake = xwd(*errors)
    with pytest.raises(screen.GrabError, match=re.escape(errors[-1].decode().strip())):
        screen.grab()
    assert fake.calls == calls
