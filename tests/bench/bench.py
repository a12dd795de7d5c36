"""Prints the program's measured figures; run by tools/bench. Nothing here is
asserted: the figures are for people to read."""

import os
import re
import shutil
import signal
import statistics
import subprocess
import tempfile
import time

from harness import paths, screen
from harness.game import resident_bytes, unix_pid_of
from harness.pictures import quad_shown

REPO = paths.REPO
BUILD = paths.build()
RUNS = int(os.environ.get("MYGAME_BENCH_RUNS", "3"))
SECONDS = float(os.environ.get("MYGAME_BENCH_SECONDS", "8"))
FPS = re.compile(rb"approx ([0-9.]+)fps")


WINE = [paths.wine_script("wine-emulator"), os.environ["WINEPREFIX"]]


def wine(*args, **kwargs):
    return subprocess.Popen(WINE + list(args), cwd=REPO, **kwargs)


def frame_rate(program, title):
    """Median of Wine's fps reports over one run, the first two seconds left out."""
    env = dict(os.environ, WINEDEBUG="fps")
    process = wine(program, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    time.sleep(SECONDS)
    subprocess.run(["wmctrl", "-c", title])
    _, err = process.communicate(timeout=30)
    rates = [float(v) for v in FPS.findall(err)]
    return statistics.median(rates[2:] or rates)


def spread(values):
    return "median %.1f, min %.1f, max %.1f" % (statistics.median(values), min(values), max(values))


def window_shown(title):
    return subprocess.run(["xdotool", "search", "--name", "^%s$" % title],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def launch(material=None):
    """MyGame.exe started from a scratch folder with a copy of data/, and the
    given material file in place of the default one; and when it started."""
    scratch = tempfile.mkdtemp(prefix="mygame-bench-")
    shutil.copytree(os.path.join(REPO, "data"), os.path.join(scratch, "data"))
    if material is not None:
        with open(os.path.join(scratch, "data", "DefaultMaterial.mat.lua"), "w") as out:
            out.write(material)
    start = time.monotonic()
    process = subprocess.Popen(WINE + [os.path.join(BUILD, "MyGame.exe")], cwd=scratch,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return scratch, process, start


def finish(scratch, process):
    process.wait(30)
    shutil.rmtree(scratch, ignore_errors=True)
    time.sleep(0.5)


def startup_latency():
    launches, windows = [], []
    for _ in range(max(RUNS, 5)):
        scratch, process, start = launch()
        window_seen = None
        while time.monotonic() - start < 30:
            if window_seen is None and window_shown("My Game Window"):
                window_seen = time.monotonic() - start
            image = screen.grab().crop(6, 25, 780, 560)
            if quad_shown(image):
                break
            time.sleep(0.01)
        launches.append(time.monotonic() - start)
        windows.append(window_seen or float("nan"))
        subprocess.run(["wmctrl", "-c", "My Game Window"])
        finish(scratch, process)
    return launches, windows


RUNAWAYS = [("an endless loop", "while true do end"),
            ("a growing table", "local t = {} for i = 1, 1e10 do t[i] = i end")]


def runaway(material):
    """Launch to the material's box, and the peak resident memory by then."""
    scratch, process, start = launch(material)
    seconds = None
    while time.monotonic() - start < 30:
        if window_shown("No Material"):
            seconds = time.monotonic() - start
            break
        time.sleep(0.01)
    pid = unix_pid_of(os.path.join(BUILD, "MyGame.exe"), os.environ["WINEPREFIX"])
    peak = resident_bytes(pid, "VmHWM")
    os.kill(pid, signal.SIGKILL)
    finish(scratch, process)
    return seconds, peak


def main():
    print("Benchmarks on %d cores, %s" % (len(os.sched_getaffinity(0)), time.strftime("%Y-%m-%d")))

    program = [frame_rate(os.path.join(BUILD, "MyGame.exe"), "My Game Window") for _ in range(RUNS)]
    print("1. frame rate of MyGame.exe under Wine (Xvfb, llvmpipe), %d runs of %.0f s: %s fps"
          % (RUNS, SECONDS, spread(program)))

    launches, windows = startup_latency()
    print("2. start-up, launch to the first picture with the quad, %d launches, warm prefix: %s ms"
          % (len(launches), spread([1000 * v for v in launches])))
    print("   launch to the window on screen (Wine's process start and CreateWindowExA): %s ms"
          % spread([1000 * v for v in windows]))
    phases = subprocess.run(WINE + [os.path.join(BUILD, "tests", "device_loop.exe"), "phases"],
                            cwd=REPO, stdout=subprocess.PIPE, text=True).stdout.strip()
    print("   steps timed one by one in device_loop.exe (ms): " + phases.replace(" ", ", "))

    for name, content in RUNAWAYS:
        results = [runaway(content) for _ in range(RUNS)]
        times = [1000 * t for t, _ in results if t is not None]
        peaks = [p / 1048576 for _, p in results if p is not None]
        if len(times) < RUNS:
            print("   %s: no box within 30 s in %d of %d launches" % (
                name, RUNS - len(times), RUNS))
        if times:
            print("   a material file with %s, launch to its box, %d launches: %s ms; "
                  "peak resident memory %s MiB" % (name, len(times), spread(times), spread(peaks)))

    cost = subprocess.run(WINE + [os.path.join(BUILD, "tests", "frame_cost.exe")], cwd=REPO,
                          stdout=subprocess.PIPE, text=True).stdout.strip()
    print("3. Movement::Update + Graphics::Render on the test doubles: " + cost)

    loop = [frame_rate(os.path.join(BUILD, "tests", "device_loop.exe"), "Device Loop")
            for _ in range(RUNS)]
    print("4. the nine device calls alone on the same device, %d runs: %s fps" % (RUNS, spread(loop)))
    print("   MyGame.exe frame rate / device-call loop frame rate: %.3f"
          % (statistics.median(program) / statistics.median(loop)))

    # The native fuzzers of the material run, each for so long.
    seconds = os.environ.get("MYGAME_BENCH_FUZZ_SECONDS", "300")
    print("5. the material run's fuzzers, %s s each:" % seconds)
    for variant in ("sanitizers", "assertions"):
        fuzz = subprocess.run([os.path.join(REPO, "tests", "fuzz", "run"),
                               os.path.join(BUILD, "native-" + variant), "--seconds", seconds,
                               "--seed", str(int(time.time()))], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
        print("   " + fuzz.stdout.strip().replace("\n", "\n   "))


if __name__ == "__main__":
    main()
