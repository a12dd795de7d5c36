"""Drives the real MyGame.exe under Wine, the way a user meets it.

Each Game runs in a scratch directory of its own, with its own data/, and the
probe helper (probe.cpp) started the program and answers for its windows. The
X display, the Wine prefix and its server belong to tools/test, which starts
them before ctest and ends them after.
"""

import json
import os
import select
import shutil
import subprocess
import tempfile
import time

import screen

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def _required(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError("%s is not set: run the end-to-end tests through tools/test" % name)
    return value


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def close_colour(actual, expected, tolerance=8):
    return all(abs(a - e) <= tolerance for a, e in zip(actual, expected))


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
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        self.name = ":" + number.decode().strip()
        env = dict(os.environ, DISPLAY=self.name)
        self.manager = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            check = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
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


class Game:
    def __init__(self, files=None, default_data=True, display=None):
        self.display = display.name if display else _required("DISPLAY")
        self.scratch = tempfile.mkdtemp(prefix="mygame-e2e-")
        if default_data and os.path.isdir(os.path.join(REPO, "data")):
            shutil.copytree(os.path.join(REPO, "data"), os.path.join(self.scratch, "data"))
        for relative, content in (files or {}).items():
            path = os.path.join(self.scratch, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.write(content.encode() if isinstance(content, str) else content)
        self._buffer = b""
        self.probe = subprocess.Popen(
            [_required("MYGAME_WINE"), _required("WINEPREFIX"), _required("MYGAME_PROBE")],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=self.scratch,
            env=dict(os.environ, DISPLAY=self.display))
        self.window_info = None
        started = self.command("start " + windows_path(_required("MYGAME_EXE")), 30)
        if "pid" not in started:
            self.stop()
            raise RuntimeError("could not start MyGame.exe: %r" % started)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        if self.probe.poll() is None:
            try:
                self.command("kill", 10)
            except Exception:
                pass
            self.probe.stdin.close()
            try:
                self.probe.wait(15)
            except subprocess.TimeoutExpired:
                self.probe.kill()
                self.probe.wait()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def command(self, line, timeout_s):
        self.probe.stdin.write((line + "\n").encode())
        self.probe.stdin.flush()
        deadline = time.monotonic() + timeout_s
        while b"\n" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("the probe did not answer %r" % line)
            ready, _, _ = select.select([self.probe.stdout], [], [], left)
            if ready:
                chunk = os.read(self.probe.stdout.fileno(), 65536)
                if not chunk:
                    raise RuntimeError("the probe ended while answering %r" % line)
                self._buffer += chunk
        reply, self._buffer = self._buffer.split(b"\n", 1)
        return json.loads(reply.decode())

    # What the probe sees.
    def window(self, timeout_ms=20000):
        info = self.command("window %d" % timeout_ms, timeout_ms / 1000 + 10)
        assert "error" not in info, "no main window appeared: %r" % info
        self.window_info = info
        return info

    def box(self, timeout_ms=20000):
        return self.command("box %d" % timeout_ms, timeout_ms / 1000 + 10)

    def press_ok(self):
        reply = self.command("ok", 20)
        assert reply.get("pressed"), "OK did not close the box: %r" % reply

    def close(self):
        assert self.command("close", 10).get("posted"), "WM_CLOSE was not posted"

    def post_quit(self, code):
        assert self.command("quit %d" % code, 10).get("posted"), "WM_QUIT was not posted"

    def wait(self, timeout_ms=20000):
        return self.command("wait %d" % timeout_ms, timeout_ms / 1000 + 10)

    def exit_code(self, timeout_ms=20000):
        result = self.wait(timeout_ms)
        assert result["exited"], "MyGame.exe did not exit within %d ms" % timeout_ms
        return result["code"]

    def running(self):
        return not self.wait(0)["exited"]

    # What the user sees.
    def client(self):
        """The client area's pixels, read where the window really is."""
        info = self.window_info or self.window()
        x, y, width, height = info["client"]
        return screen.grab(self.display).crop(x, y, width, height)

    def wait_for_client(self, predicate, timeout_s=15):
        """Polls, since the first frames take a moment to reach the screen."""
        deadline = time.monotonic() + timeout_s
        while True:
            image = self.client()
            if predicate(image):
                return image
            if time.monotonic() > deadline:
                return image
            time.sleep(0.1)

    def hold_key(self, key, seconds):
        # xdotool's --delay is split between press and release: twice the
        # hold time holds the key for the hold time.
        subprocess.run(["xdotool", "key", "--delay", str(int(seconds * 2000)), key], check=True,
                       env=dict(os.environ, DISPLAY=self.display))
