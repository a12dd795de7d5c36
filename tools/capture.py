"""Runs the program on an X display that nobody looks at, saves a picture of
its window and closes it as a user would; run by tools/run.

    capture.py OUT.png PROGRAM.exe [ARGUMENTS...]

Every step has a bound, and passing one ends the program (its process group
and the Wine server of its prefix), prints one line that says which step did
not happen and after how long, and exits 1:

    the window appears         MYGAME_RUN_WINDOW_S   (60 s)
    the quad is drawn in it    MYGAME_RUN_PICTURE_S  (30 s)
    the program exits, closed  MYGAME_RUN_EXIT_S     (20 s)

The defaults leave room for a slow first start on two busy cores; the tests
set them lower. Otherwise the exit code is the program's. DISPLAY, WINEPREFIX
come from the caller.
"""

import os
import signal
import subprocess
import sys
import time

from harness import paths, screen
from harness.pictures import quad_shown

TITLE = "My Game Window"
POLL = 0.1
# A window manager's frame and Wine's client edge sit inside the X window's
# border; the picture test looks only inside them.
CLIENT_INSET = 4


def bound(name, default):
    return float(os.environ.get(name, default))


def x_command(*command):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                          timeout=10)


def find_window():
    found = x_command("xdotool", "search", "--name", "^%s$" % TITLE).stdout.split()
    return int(found[0]) if found else None


def geometry(window):
    """X, Y, WIDTH, HEIGHT of the window on the screen, border included."""
    info = x_command("xwininfo", "-id", str(window)).stdout
    values = {}
    for line in info.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    border = int(values["Border width"])
    return (int(values["Absolute upper-left X"]) - border, int(values["Absolute upper-left Y"]) -
            border, int(values["Width"]) + 2 * border, int(values["Height"]) + 2 * border)


def frame_of(window):
    """The outermost window that holds the given one: the window as the
    window manager framed it, caption included."""
    root = x_command("xwininfo", "-root").stdout.split("Window id:")[1].split()[0]
    current = hex(window)
    while True:
        tree = x_command("xwininfo", "-children", "-id", current).stdout
        parent = tree.split("Parent window id:")[1].split()[0] if "Parent window id:" in tree \
            else None
        if not parent or int(parent, 16) == int(root, 16):
            return geometry(int(current, 16))
        current = parent


class Run:
    def __init__(self, program, arguments):
        self.name = os.path.basename(program)
        # A session of its own, so that ending it ends whatever it started.
        self.process = subprocess.Popen([paths.wine_script("wine-emulator"),
                                         os.environ["WINEPREFIX"], program] + arguments,
                                        cwd=paths.REPO,
                                        start_new_session=True, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.started = time.monotonic()

    def elapsed(self):
        return time.monotonic() - self.started

    def end(self, why):
        """Ends the program and everything in its prefix, and says why."""
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        subprocess.run([paths.wine_script("wine-end"), os.environ["WINEPREFIX"]],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        self.process.wait(30)
        print("%s; %s was ended" % (why, self.name), flush=True)
        return 1

    def exited_early(self, waiting_for):
        code = self.process.poll()
        if code is None:
            return None
        print("%s exited with code %d after %.1f s, before %s" % (
            self.name, code, self.elapsed(), waiting_for), flush=True)
        return code or 1


def capture(picture, program, arguments=()):
    window_bound = bound("MYGAME_RUN_WINDOW_S", 60)
    picture_bound = bound("MYGAME_RUN_PICTURE_S", 30)
    exit_bound = bound("MYGAME_RUN_EXIT_S", 20)
    # A first start in a new Wine prefix may take a while: say so once, so
    # that nobody thinks it hangs.
    notice_after = min(5.0, window_bound / 2)

    run = Run(program, list(arguments))
    window, noticed = None, False
    while window is None:
        early = run.exited_early("its window appeared")
        if early is not None:
            return early
        if run.elapsed() > window_bound:
            return run.end("The window did not appear within %.0f s" % window_bound)
        if not noticed and run.elapsed() > notice_after:
            print("Waiting for the window (up to %.0f s): the first start in a new Wine prefix "
                  "takes longer" % window_bound, flush=True)
            noticed = True
        window = find_window()
        if window is None:
            time.sleep(POLL)

    shown = time.monotonic()
    while True:
        early = run.exited_early("its quad was drawn")
        if early is not None:
            return early
        x, y, width, height = geometry(window)
        inside = screen.grab().crop(x + CLIENT_INSET, y + CLIENT_INSET, width - 2 * CLIENT_INSET,
                                    height - 2 * CLIENT_INSET)
        if quad_shown(inside):
            break
        if time.monotonic() - shown > picture_bound:
            return run.end("The window appeared, but no quad was drawn in it within %.0f s (a "
                           "message box may be open)" % picture_bound)
        time.sleep(POLL)

    x, y, width, height = frame_of(window)
    screen.grab().crop(x, y, width, height).save_png(picture)

    # Closed as a user would close it: the window manager asks the window to close.
    x_command("wmctrl", "-c", TITLE)
    try:
        code = run.process.wait(exit_bound)
    except subprocess.TimeoutExpired:
        return run.end("%s did not exit within %.0f s of being closed" % (run.name, exit_bound))
    print("%s exited with code %d" % (run.name, code))
    print("Screenshot: %s" % picture)
    return code


if __name__ == "__main__":
    sys.exit(capture(sys.argv[1], sys.argv[2], sys.argv[3:]))
