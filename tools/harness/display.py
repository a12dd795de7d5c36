"""An X display of its own, with the openbox window manager: the one way the
project starts one. The tools start theirs through the command line:

    python3 -m harness.display [XVFB ARGUMENTS...]
        ->  prints "DISPLAY XVFB_PID OPENBOX_PID"

and leave both running until they end them; tests use Display, for a screen
unlike their seat's (one without GLX, say)."""

import os
import select
import subprocess
import sys
import tempfile
import time

from harness import HarnessError, run_tool

# Without a window manager every window destroy in Wine stalls for 2 s.
WINDOW_MANAGER = "openbox"
START_BOUND_S = 10
STOP_BOUND_S = 5


class Display:
    """An X display of a test's own, with openbox, for a screen unlike its
    seat's (one without GLX, say)."""

    def __init__(self, *xvfb_args):
        read, write = os.pipe()
        # What the server and the manager say goes with an error, should the
        # display not come up.
        self.said = tempfile.TemporaryFile()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"]
            + list(xvfb_args), pass_fds=[write], stdout=subprocess.DEVNULL,
            stderr=self.said)
        os.close(write)
        number = b""
        deadline = time.monotonic() + START_BOUND_S
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read], [], [], max(deadline - time.monotonic(), 0))
            chunk = os.read(read, 16) if ready else b""
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            self.server.kill()
            self.server.wait()
            raise HarnessError("Xvfb %s did not start within %d s" % (" ".join(xvfb_args),
                                                                      START_BOUND_S))
        self.name = ":" + number.decode().strip()
        env = dict(os.environ, DISPLAY=self.name)
        self.manager = self._start_manager(env)
        deadline = time.monotonic() + START_BOUND_S
        restarted = False
        while True:
            try:
                managed = b"window id" in subprocess.run(
                    ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=10).stdout
            except subprocess.TimeoutExpired:
                managed = False
            if managed:
                break
            ended = self.manager.poll()
            if ended is not None and not restarted:
                # Now and then, on a busy machine, openbox ends at once with
                # 1 and says nothing: it is started once more, and that said.
                print("display.py: %s ended with %d before it managed %s; started again" % (
                    WINDOW_MANAGER, ended, self.name), file=sys.stderr)
                self.manager = self._start_manager(env)
                restarted = True
            elif ended is not None or time.monotonic() > deadline:
                self.close()
                self.said.seek(0)
                raise HarnessError("%s did not manage the display %s within %d s (%s): %s" % (
                    WINDOW_MANAGER, self.name, START_BOUND_S,
                    "it ended with %s" % ended if ended is not None else "it runs",
                    self.said.read().decode(errors="replace").strip()[-500:]))
            time.sleep(0.05)

    def _start_manager(self, env):
        return subprocess.Popen([WINDOW_MANAGER], env=env, stdout=subprocess.DEVNULL,
                                stderr=self.said)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        """Ends the server and the window manager. The server goes first: the
        manager then loses its display and ends at once, where on its own it
        may wait on a client. One that has not ended within the bound is
        killed, and that is said."""
        for process in (self.server, self.manager):
            process.terminate()
        for process in (self.server, self.manager):
            try:
                process.wait(STOP_BOUND_S)
            except subprocess.TimeoutExpired:
                print("display.py: %s did not end within %d s of being told to; killed" % (
                    process.args[0], STOP_BOUND_S), file=sys.stderr)
                process.kill()
                process.wait()


def main(*xvfb_args):
    started = Display(*xvfb_args)
    print(started.name, started.server.pid, started.manager.pid)
    return 0


if __name__ == "__main__":
    sys.exit(run_tool("display.py", main, *sys.argv[1:]))
