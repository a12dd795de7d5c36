"""A long run: the real program for a while, with the arrow keys moving the
quad back and forth, its memory sampled every 30 s. Run by tools/soak."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import Game  # noqa: E402
from pictures import quad_bounds, quad_shown  # noqa: E402

MIB = 1024 * 1024


def game_pid():
    found = subprocess.run(["pgrep", "-n", "-f", "MyGame.exe"], stdout=subprocess.PIPE, text=True)
    return int(found.stdout.split()[0])


def resident_bytes(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no VmRSS for %d" % pid)


def main():
    duration = float(os.environ.get("MYGAME_SOAK_SECONDS", "600"))
    with Game() as game:
        game.window()
        assert quad_shown(game.wait_for_client(quad_shown)), "no picture at start"
        pid = game_pid()
        start = time.monotonic()
        samples = [(0.0, resident_bytes(pid))]
        next_sample = 30.0
        direction = "Right"
        while time.monotonic() - start < duration:
            before = quad_bounds(game.client())
            game.hold_key(direction, 0.5)
            after = quad_bounds(game.client())
            assert before != after, "the picture stopped changing at %.0f s" % (time.monotonic() - start)
            direction = "Left" if direction == "Right" else "Right"
            elapsed = time.monotonic() - start
            if elapsed >= next_sample:
                samples.append((elapsed, resident_bytes(pid)))
                print("%6.0f s  %8.2f MiB" % (elapsed, samples[-1][1] / MIB), flush=True)
                assert game.box(0)["box"] is False, "a message box appeared"
                next_sample += 30.0
        assert game.box(0)["box"] is False, "a message box appeared"
        game.close()
        code = game.exit_code()
    settled = [rss for t, rss in samples if t >= 60.0]
    growth = (max(settled) - settled[0]) if settled else 0
    print("resident memory samples (MiB): " + ", ".join("%.2f" % (rss / MIB) for _, rss in samples))
    print("growth after the first minute: %.3f MiB (limit 1 MiB); exit code %d" % (growth / MIB, code))
    ok = code == 0 and growth <= MIB
    print("soak " + ("passed" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
