"""Drives the real MyGame.exe under Wine, the way a user meets it.

Each Game runs in a scratch directory of its own, with its own data/, and the
probe helper (tools/probe/probe.cpp) starts the program and answers for its
windows. Its X display and Wine prefix are its seat's: under tools/test, the
seat that ctest gave the test; run by pytest itself (tools/pytest), the
environment's DISPLAY and WINEPREFIX. It runs on one of the Direct3D 9s of
paths.D3D9_STACKS.
"""

import json
import os
import select
import shutil
import subprocess
import tempfile
import time

from harness import HarnessError, paths, screen


def _required(name):
    value = os.environ.get(name)
    if not value:
        # What ctest gave, if anything: a case that ctest runs without a
        # seat says so.
        given = sorted(key for key in os.environ if key.startswith("CTEST_RESOURCE_GROUP"))
        raise HarnessError("%s is not set: run the end-to-end tests through tools/test or "
                           "tools/pytest (ctest's resource variables: %s)" % (
                               name, ", ".join(given) or "none"))
    return value


def seat_number():
    """The seat that ctest gave this test, or None outside ctest."""
    allocated = os.environ.get("CTEST_RESOURCE_GROUP_0_SEATS")
    if not allocated:
        return None
    return dict(part.split(":", 1) for part in allocated.split(","))["id"]


def seat():
    """The X display and the Wine prefix that this test runs on, as
    (DISPLAY, WINEPREFIX): under tools/test, the seat that ctest gave the
    test (build/seats/N/seat.env); run by pytest itself, the environment's."""
    number = seat_number()
    if number is None:
        return _required("DISPLAY"), _required("WINEPREFIX")
    values = {}
    with open(paths.seat_file(number)) as env:
        for line in env:
            name, _, value = line.strip().partition("=")
            values[name] = value
    return values["DISPLAY"], values["WINEPREFIX"]


def seat_core():
    """The prefix of a command that runs it on the seat's own core, under
    ctest. The program draws as fast as it can (Xvfb has no retrace to wait
    for): pinned, two seats' programs cannot take every core. Seats share
    the cores in turn (tools/lib/session.sh makes two a core); once a
    program has started, its frames give way (Game.yield_frames)."""
    number = seat_number()
    if number is None:
        return []
    cores = sorted(os.sched_getaffinity(0))
    return ["taskset", "-c", str(cores[int(number) % len(cores)])]


def boot_prefix(prefix, display):
    """Starts the prefix's persistent server and boots it again, after a test
    that ended it."""
    subprocess.run([paths.wine_script("boot"), prefix],
                   env=dict(os.environ, DISPLAY=display), check=True, timeout=120)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def processes_running(exe, prefix):
    """The Linux processes of the Wine prefix that run the program (their
    command names it)."""
    name = os.path.basename(exe).encode()
    wanted = {("WINEPREFIX=" + prefix).encode()}
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                command = f.read().split(b"\0")[0]
            # Only the program's own processes have their environment read.
            if not command.replace(b"\\", b"/").endswith(b"/" + name):
                continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                variables = set(f.read().split(b"\0"))
        except OSError:
            continue
        if wanted <= variables:
            found.append(int(entry))
    return found


def unix_pid_of(exe, prefix):
    """The Linux process that runs the program: the newest one in this prefix."""
    found = processes_running(exe, prefix)
    assert found, "no Linux process runs %s in %s" % (exe, prefix)
    return max(found)


def resident_bytes(pid, field="VmRSS"):
    """Resident memory now (VmRSS) or at its peak so far (VmHWM)."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    raise HarnessError("no %s for %d" % (field, pid))


# How long the probe may take to start the program and say so: Wine's start
# of a process in a warm prefix takes a fraction of a second.
START_S = 30


class Game:
    """MyGame.exe as a user starts it: from a folder of its own.

    By default the folder is a new scratch directory with a copy of the
    repository's data/ and the given files; with directory= it is that
    folder, used as it is, and exe= names the program to start, with
    arguments= on its command line. env= adds to the environment that the
    probe and the program get, and Wine's own messages (fps, say) go to
    stderr=, a file, when it is given. d3d9= is the Direct3D 9 that it runs
    on (paths.D3D9_STACKS; MYGAME_D3D9's, or Wine's own, by default), and
    the program is that stack's unless exe= names another. yields=False
    keeps its frames at their priority, for a test timed against them."""

    def __init__(self, files=None, default_data=True, display=None, directory=None, exe=None,
                 arguments=(), env=None, stderr=None, start_s=START_S, d3d9=None, yields=True):
        seat_display, self.prefix = seat()
        self.d3d9 = d3d9 = d3d9 or os.environ.get("MYGAME_D3D9") or "wined3d"
        self.display = display.name if display else seat_display
        self.owns_directory = directory is None
        self.scratch = tempfile.mkdtemp(prefix="mygame-e2e-") if directory is None else directory
        data = os.path.join(paths.REPO, "data")
        if self.owns_directory and default_data and os.path.isdir(data):
            shutil.copytree(data, os.path.join(self.scratch, "data"))
        for relative, content in (files or {}).items():
            path = os.path.join(self.scratch, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.write(content.encode() if isinstance(content, str) else content)
        self.exe = exe or paths.program(d3d9)
        self._buffer = b""
        self.answering = True
        self._unix_pid = None
        self._yielded = False
        self.yields = yields
        # What the last grab saw, for the picture that a failure leaves:
        # the whole screen, and the regions that the test expected, in the
        # client area's coordinates.
        self.last_screen = None
        self.expected = []
        self.probe = subprocess.Popen(
            seat_core() + [paths.wine_script("emulator"), self.prefix, paths.probe()],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=stderr, cwd=self.scratch,
            env=dict(os.environ, DISPLAY=self.display, WINEPREFIX=self.prefix, MYGAME_D3D9=d3d9,
                     **(env or {})))
        self.window_info = None
        try:
            started = self.command(" ".join(["start", windows_path(self.exe)] + list(arguments)),
                                   start_s)
        except HarnessError:
            self.stop()
            raise
        if "pid" not in started:
            self.stop()
            raise HarnessError("the probe could not start %s: %r" % (os.path.basename(self.exe),
                                                                    started))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        if self.probe.poll() is None:
            # A probe that did not answer is not asked again: it is ended.
            try:
                if self.answering:
                    self.command("kill", 20)
            except HarnessError:
                pass
            try:
                self.probe.stdin.close()
            except OSError:
                pass
            try:
                self.probe.wait(15 if self.answering else 0)
            except subprocess.TimeoutExpired:
                self.probe.kill()
                self.probe.wait()
        if self.owns_directory:
            shutil.rmtree(self.scratch, ignore_errors=True)

    def command(self, line, timeout_s):
        self.probe.stdin.write((line + "\n").encode())
        self.probe.stdin.flush()
        deadline = time.monotonic() + timeout_s
        while b"\n" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                self.answering = False
                raise HarnessError("the window probe did not answer %r within %.0f s" % (
                    line.split(" ")[0], timeout_s))
            ready, _, _ = select.select([self.probe.stdout], [], [], left)
            if ready:
                chunk = os.read(self.probe.stdout.fileno(), 65536)
                if not chunk:
                    raise HarnessError("the window probe ended while answering %r" % (
                        line.split(" ")[0],))
                self._buffer += chunk
        reply, self._buffer = self._buffer.split(b"\n", 1)
        return json.loads(reply.decode())

    # What the probe sees.
    def window(self, timeout_ms=20000):
        info = self.find_window(timeout_ms)
        assert info, "no main window appeared within %d ms" % timeout_ms
        return info

    def find_window(self, timeout_ms):
        """The main window, once it is there, or None after the wait."""
        info = self.command("window %d" % timeout_ms, timeout_ms / 1000 + 10)
        if "error" in info:
            return None
        self.window_info = info
        return info

    def box(self, timeout_ms=20000):
        found = self.command("box %d" % timeout_ms, timeout_ms / 1000 + 10)
        if found.get("box"):
            self.yield_frames()
        return found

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

    def next_box(self, timeout_s=10):
        """The next message box, or None once the program runs its loop or has
        ended. Every box comes from Graphics::Initialize, before the loop; the
        main window's thread takes messages only in a box or in the loop, so
        that when it answers one and no box is there, none will come."""
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            box = self.box(100)
            if box["box"]:
                return box
            answered = self.command("answers 200", 10)["answered"]
            if answered:
                self.yield_frames()
            if answered or not self.running():
                # A box whose loop answered, as it came.
                box = self.box(0)
                return box if box["box"] else None
        raise AssertionError("neither a message box nor the program's loop within %d s" % timeout_s)

    def yield_frames(self):
        """Once the program has started (its picture or a box is there), its
        threads get the lowest priority, under ctest: the frames that it
        draws while a test looks on would slow the start-up of the test
        beside it. Its start-up keeps its priority: the material's run and
        the compile are bounded by the clock. Once a run."""
        if self._yielded or not self.yields or seat_number() is None:
            return
        self._yielded = True
        try:
            pid = self.unix_pid()
            for thread in os.listdir("/proc/%d/task" % pid):
                os.setpriority(os.PRIO_PROCESS, int(thread), 19)
        except (AssertionError, OSError):
            # Gone already, or a thread that ended as it was looked at.
            pass

    # What the machine sees.
    def unix_pid(self):
        if self._unix_pid is None:
            self._unix_pid = unix_pid_of(self.exe, self.prefix)
        return self._unix_pid

    def resident_bytes(self, field="VmRSS"):
        return resident_bytes(self.unix_pid(), field)

    def threads(self):
        """The program's threads: Wine runs each on a Linux thread of its own."""
        return len(os.listdir("/proc/%d/task" % self.unix_pid()))

    def handles(self):
        """The handles that the program holds open, as Windows counts them."""
        reply = self.command("handles", 10)
        if "handles" not in reply:
            raise HarnessError("the probe could not count the handles: %r" % reply)
        return reply["handles"]

    # What the user sees.
    def grab(self):
        """The whole screen, kept as the last thing this game's test saw."""
        self.last_screen = screen.grab(self.display)
        return self.last_screen

    def client(self):
        """The client area's pixels, read where the window really is."""
        info = self.window_info or self.window()
        x, y, width, height = info["client"]
        return self.grab().crop(x, y, width, height)

    def check_box_drawn(self, box):
        """The box as the user sees it, read off the X screen: its text, its
        icon and its OK button are each drawn there, none of them one flat
        colour (a frame over an empty body would pass every Win32 check)."""
        image = self.grab()
        for part in ("text", "icon", "ok"):
            assert part in box["parts"], "the box has no %s control: %r" % (part, box)
            x, y, width, height = box["parts"][part]
            self.expect(x - self.window_origin()[0], y - self.window_origin()[1], width, height,
                        (255, 0, 255))
            colors = image.crop(x, y, width, height).colors()
            assert len(colors) > 1, "the box's %s at %r is one colour on the screen: %r" % (
                part, box["parts"][part], colors)

    def window_origin(self):
        """The client area's top left on the screen, or (0, 0) without a window."""
        return tuple(self.window_info["client"][:2]) if self.window_info else (0, 0)

    def expect(self, x, y, width, height, color=(0, 255, 0)):
        """Notes a region of the client area that a check expects, to be
        drawn on the picture that a failure leaves."""
        self.expected.append((x, y, width, height, color))

    def wait_for_client(self, predicate, timeout_s=15):
        """Polls, since the first frames take a moment to reach the screen."""
        deadline = time.monotonic() + timeout_s
        while True:
            image = self.client()
            if predicate(image):
                self.yield_frames()
                return image
            if time.monotonic() > deadline:
                return image
            time.sleep(0.1)

    def hold_key(self, key, seconds):
        """Presses the key, holds it about so long and lets it go. Returns the
        shortest and the longest time that it can have been down: on a busy
        machine xdotool itself may take a while to press or to release."""
        env = dict(os.environ, DISPLAY=self.display)
        before_down = time.monotonic()
        subprocess.run(["xdotool", "keydown", key], check=True, env=env, timeout=10)
        after_down = time.monotonic()
        time.sleep(seconds)
        before_up = time.monotonic()
        subprocess.run(["xdotool", "keyup", key], check=True, env=env, timeout=10)
        after_up = time.monotonic()
        return before_up - after_down, after_up - before_down
