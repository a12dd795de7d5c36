"""A Windows program's output ends with the program, whatever it leaves
running: Wine's services, which any program may start again, hold the
output that they were started with for as long as the prefix runs, and
ctest reads each test's output to its end."""

import os
import signal
import subprocess
import time

from harness import paths
from harness.game import processes_running, seat

# The stand-in's copy lives two minutes; its output must end long before.
ENDED_WITHIN_S = 30


def test_a_process_left_running_does_not_hold_the_programs_output():
    display, prefix = seat()
    started = time.monotonic()
    try:
        result = subprocess.run(
            [paths.wine_script("emulator"), prefix, paths.standin(), "detach"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=dict(os.environ, DISPLAY=display, WINEPREFIX=prefix), timeout=ENDED_WITHIN_S)
        held = None
    except subprocess.TimeoutExpired as expired:
        result, held = None, expired
    seconds = time.monotonic() - started
    left = processes_running(paths.standin(), prefix)
    for pid in left:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    assert held is None, "the output was still open %d s after the stand-in ended" % (
        ENDED_WITHIN_S,)
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith(b"started "), result.stdout
    # What the case is about: the copy still ran when the output ended.
    assert left, "the stand-in's copy was not running when its output ended (%.1f s)" % seconds
