"""Runs the program on an X display that nobody looks at, saves a picture of
its window and closes it as a user would; run by tools/run.

    capture.py OUT.png PROGRAM.exe [ARGUMENTS...]

The program is started, found and closed through the harness's probe
(harness.game), from the repository's root, where data/ is. Every step has
a bound, and passing one ends the program and every process of its Wine
prefix, prints one line that says which step did not happen and after how
long, and exits 1:

    the probe starts it, and its window appears   MYGAME_RUN_WINDOW_S   (60 s)
    the quad is drawn in it                       MYGAME_RUN_PICTURE_S  (30 s)
    the program exits, closed                     MYGAME_RUN_EXIT_S     (20 s)

The defaults leave room for a slow first start on two busy cores; the tests
set them lower. Otherwise the exit code is the program's. DISPLAY, WINEPREFIX
come from the caller.
"""

import os
import subprocess
import sys
import time

from harness import HarnessError, paths, run_tool
from harness.game import Game, seat
from harness.pictures import quad_shown

POLL_MS = 100


def bound(name, default):
    return float(os.environ.get(name, default))


def end_prefix(prefix):
    """Ends every process of the prefix: the program, the probe, Wine's."""
    subprocess.run([paths.wine_script("end"), prefix], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)


class Run:
    def __init__(self, program, arguments, start_s):
        self.name = os.path.basename(program)
        self.started = time.monotonic()
        self.game = Game(directory=paths.REPO, exe=program, arguments=arguments,
                         start_s=start_s)

    def elapsed(self):
        return time.monotonic() - self.started

    def end(self, why):
        """Ends the program and everything in its prefix, and says why."""
        self.game.answering = self.game.answering and self.game.probe.poll() is None
        self.game.stop()
        end_prefix(self.game.prefix)
        print("%s; %s was ended" % (why, self.name), flush=True)
        return 1

    def exited_early(self, waiting_for):
        ended = self.game.wait(0)
        if not ended["exited"]:
            return None
        print("%s exited with code %d after %.1f s, before %s" % (
            self.name, ended["code"], self.elapsed(), waiting_for), flush=True)
        self.game.stop()
        return ended["code"] or 1


def capture(picture, program, arguments=()):
    window_bound = bound("MYGAME_RUN_WINDOW_S", 60)
    picture_bound = bound("MYGAME_RUN_PICTURE_S", 30)
    exit_bound = bound("MYGAME_RUN_EXIT_S", 20)
    # A first start in a new Wine prefix may take a while: say so once, so
    # that nobody thinks it hangs.
    notice_after = min(5.0, window_bound / 2)

    try:
        run = Run(program, list(arguments), window_bound)
    except HarnessError as error:
        end_prefix(seat()[1])
        print("%s did not start: %s; every process of its Wine prefix was ended" % (
            os.path.basename(program), error), flush=True)
        return 1
    try:
        return watch(run, picture, window_bound, picture_bound, exit_bound, notice_after)
    except HarnessError as error:
        return run.end("After %.1f s, %s" % (run.elapsed(), error))


def watch(run, picture, window_bound, picture_bound, exit_bound, notice_after):
    noticed = False
    while not run.game.find_window(POLL_MS):
        early = run.exited_early("its window appeared")
        if early is not None:
            return early
        # The notice first: a wait that passed its bound passed the notice's
        # time too, however late this look came.
        if not noticed and run.elapsed() > notice_after:
            print("Waiting for the window (up to %.0f s): the first start in a new Wine prefix "
                  "takes longer" % window_bound, flush=True)
            noticed = True
        if run.elapsed() > window_bound:
            return run.end("The window did not appear within %.0f s" % window_bound)

    shown = time.monotonic()
    while not quad_shown(run.game.client()):
        early = run.exited_early("its quad was drawn")
        if early is not None:
            return early
        if time.monotonic() - shown > picture_bound:
            return run.end("The window appeared, but no quad was drawn in it within %.0f s (a "
                           "message box may be open)" % picture_bound)
        time.sleep(POLL_MS / 1000)

    # The window as the window manager frames it, caption included.
    left, top, width, height = run.game.window_info["rect"]
    run.game.last_screen.crop(left, top, width, height).save_png(picture)

    # Closed as a user would close it, by a request to close the window.
    run.game.close()
    ended = run.game.wait(int(exit_bound * 1000))
    if not ended["exited"]:
        return run.end("%s did not exit within %.0f s of being closed" % (run.name, exit_bound))
    run.game.stop()
    print("%s exited with code %d" % (run.name, ended["code"]))
    print("Screenshot: %s" % picture)
    return ended["code"]


if __name__ == "__main__":
    sys.exit(run_tool("tools/run", capture, sys.argv[1], sys.argv[2], sys.argv[3:]))
