"""An X display of its own, with the openbox window manager: the one way the
project starts one. The tools start theirs through the command line:

    display.py [XVFB ARGUMENTS...]  ->  prints "DISPLAY XVFB_PID OPENBOX_PID"

and leave both running until they end them; tests use Display, for a screen
unlike the session's (one without GLX, say)."""

import os
import select
import subprocess
import sys
import time

# Without a window manager every window destroy in Wine stalls for 2 s.
WINDOW_MANAGER = "openbox"
START_BOUND_S = 10


class Display:
    """An X display of a test's own, with openbox, for a screen unlike the
    session's (one without GLX, say)."""

    def __init__(self, *xvfb_args):
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"]
            + list(xvfb_args), pass_fds=[write], stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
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
            raise RuntimeError("Xvfb %s did not start within %d s" % (" ".join(xvfb_args),
                                                                      START_BOUND_S))
        self.name = ":" + number.decode().strip()
        env = dict(os.environ, DISPLAY=self.name)
        self.manager = subprocess.Popen([WINDOW_MANAGER], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + START_BOUND_S
        while time.monotonic() < deadline:
            check = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=10)
            if b"window id" in check.stdout:
                break
            time.sleep(0.05)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for process in (self.manager, self.server):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


if __name__ == "__main__":
    started = Display(*sys.argv[1:])
    print(started.name, started.server.pid, started.manager.pid)
