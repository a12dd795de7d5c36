"""A long run: the real program for a while, with the arrow keys moving the
quad back and forth, its resident memory sampled every 10 s. Run by tools/soak.

A leak is judged by the trend of the samples after the first minute, not by
any one of them: the slope of their least-squares line, times the run's
length, must stay within 1 MiB. Wine's own memory moves up and down by a MiB
now and then; a leak keeps climbing. The samples go to build/soak.csv, and
to build/soak.png where gnuplot is installed."""

import os
import shutil
import statistics
import subprocess
import sys
import time

from harness import paths, run_tool
from harness.game import Game
from harness.pictures import quad_bounds, quad_shown

MIB = 1024 * 1024
WARM_UP = 60.0
SAMPLE_EVERY = 10.0
LIMIT = 1 * MIB


def judge(samples, duration):
    """The growth that the samples after the warm-up show over the whole run,
    in bytes, and whether it is within the limit; None for too few samples."""
    settled = [(t, v) for t, v in samples if t >= WARM_UP]
    if len(settled) < 2:
        return None, False
    slope, _ = statistics.linear_regression([t for t, _ in settled], [v for _, v in settled])
    growth = slope * duration
    return growth, growth <= LIMIT


def write_samples(samples, build):
    path = os.path.join(build, "soak.csv")
    with open(path, "w") as out:
        out.write("seconds,resident_mib\n")
        for t, v in samples:
            out.write("%.1f,%.3f\n" % (t, v / MIB))
    print("samples: " + path)
    if not shutil.which("gnuplot"):
        return
    plot = os.path.join(build, "soak.png")
    script = ("set terminal png size 800,400; set output '%s'; set datafile separator ',';"
              "set key off; set xlabel 'seconds'; set ylabel 'resident MiB';"
              "set title 'MyGame.exe resident memory (warm-up: first %d s)';"
              "set arrow from %d, graph 0 to %d, graph 1 nohead dashtype 2;"
              "plot '%s' every ::1 using 1:2 with linespoints pointtype 7"
              % (plot, WARM_UP, WARM_UP, WARM_UP, path))
    if subprocess.run(["gnuplot", "-e", script]).returncode == 0:
        print("plot: " + plot)


def main():
    duration = float(os.environ.get("MYGAME_SOAK_SECONDS", "600"))
    build = paths.build()
    with Game() as game:
        game.window()
        assert quad_shown(game.wait_for_client(quad_shown)), "no picture at start"
        start = time.monotonic()
        samples = [(0.0, game.resident_bytes())]
        next_sample = SAMPLE_EVERY
        direction = "Right"
        while time.monotonic() - start < duration:
            before = quad_bounds(game.client())
            game.hold_key(direction, 0.5)
            after = quad_bounds(game.client())
            assert before != after, "the picture stopped changing at %.0f s" % (
                time.monotonic() - start)
            direction = "Left" if direction == "Right" else "Right"
            elapsed = time.monotonic() - start
            if elapsed >= next_sample:
                samples.append((elapsed, game.resident_bytes()))
                if len(samples) % 3 == 1:
                    print("%6.0f s  %8.2f MiB" % (elapsed, samples[-1][1] / MIB), flush=True)
                assert game.box(0)["box"] is False, "a message box appeared"
                next_sample += SAMPLE_EVERY
        assert game.box(0)["box"] is False, "a message box appeared"
        game.close()
        code = game.exit_code()
    write_samples(samples, build)
    settled = [(t, v) for t, v in samples if t >= WARM_UP]
    values = [v for _, v in settled]
    print("resident memory after the first minute: %d samples, %.2f to %.2f MiB"
          % (len(settled), min(values) / MIB, max(values) / MIB) if values else
          "resident memory after the first minute: no samples")
    growth, within = judge(samples, duration)
    if growth is None:
        print("soak FAILED: a run of %.0f s has too few samples after the first minute to judge;"
              " run it for two minutes at least" % duration)
        return 1
    print("judged by the trend: least-squares slope %.1f KiB a minute after the first minute, "
          "times the %.0f s run: %.3f MiB (limit %.0f MiB); exit code %d"
          % (growth / duration * 60 / 1024, duration, growth / MIB, LIMIT / MIB, code))
    ok = code == 0 and within
    print("soak " + ("passed" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(run_tool("tools/soak", main))
