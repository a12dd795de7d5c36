"""Prints the program's measured figures; run by tools/bench. Nothing here is
asserted: the figures are for people to read."""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from harness import paths, run_tool, saves, screen
from harness.game import Game
from harness.package import make_package
from harness.pictures import close_color, quad_bounds, quad_shown

REPO = paths.REPO
BUILD = paths.build()
RUNS = int(os.environ.get("MYGAME_BENCH_RUNS", "3"))
SECONDS = float(os.environ.get("MYGAME_BENCH_SECONDS", "8"))
FPS = re.compile(rb"approx ([0-9.]+)fps")
# What device_loop.exe prints of its own presents when it is closed.
PRESENTED = re.compile(rb"presented ([0-9]+) frames in ([0-9.]+) s")


WINE = [paths.wine_script("emulator"), os.environ["WINEPREFIX"]]
PROGRAM = paths.program()


def fps_run(program, arguments=(), d3d9="wined3d"):
    """What one run of SECONDS says on standard error, Wine's fps reports
    on. Wine reports the presents of either Direct3D 9: wined3d's through
    OpenGL, DXVK's through Vulkan's present."""
    with tempfile.TemporaryFile() as said:
        game = Game(directory=REPO, exe=program, arguments=arguments, env={"WINEDEBUG": "fps"},
                    stderr=said, d3d9=d3d9)
        game.window()
        time.sleep(SECONDS)
        game.close()
        game.exit_code(30000)
        game.stop()
        said.seek(0)
        return said.read()


def median_rate(output):
    """The median of Wine's fps reports, the first two seconds left out."""
    rates = [float(v) for v in FPS.findall(output)]
    return statistics.median(rates[2:] or rates) if rates else float("nan")


def frame_rate(program, arguments=(), d3d9="wined3d"):
    return median_rate(fps_run(program, arguments, d3d9))


def loop_frame_rate(d3d9):
    """The device-call loop's frames a second, from Wine's fps reports and
    from its own count of presents, over one run."""
    output = fps_run(paths.benchmark("device_loop.exe", d3d9), d3d9=d3d9)
    counted = PRESENTED.search(output)
    own = float(counted.group(1)) / float(counted.group(2)) if counted else float("nan")
    return median_rate(output), own


def spread(values):
    return "median %.1f, min %.1f, max %.1f" % (statistics.median(values), min(values), max(values))


def launch(material=None, d3d9="wined3d"):
    """MyGame.exe started from a scratch folder with a copy of data/, and the
    given material file in place of the default one; and when it started."""
    files = {"data/DefaultMaterial.mat.lua": material} if material is not None else None
    start = time.monotonic()
    return Game(files=files, d3d9=d3d9), start


def startup_latency(d3d9="wined3d"):
    launches, windows = [], []
    for _ in range(max(RUNS, 5)):
        game, start = launch(d3d9=d3d9)
        window_seen = None
        while time.monotonic() - start < 30:
            if window_seen is None and game.find_window(0):
                window_seen = time.monotonic() - start
            if window_seen is not None and quad_shown(game.client()):
                break
            time.sleep(0.01)
        launches.append(time.monotonic() - start)
        windows.append(window_seen or float("nan"))
        game.close()
        game.exit_code()
        game.stop()
    return launches, windows


RUNAWAYS = [("an endless loop", "while true do end"),
            ("a growing table", "local t = {} for i = 1, 1e10 do t[i] = i end"),
            ("the heap kept at its cap", "local keep, n = {}, 0\n"
             "while true do n = n + 1; keep[n] = {{}, {}, {}}; local g = {} end")]


def runaway(material):
    """Launch to the material's box, and the peak resident memory by then."""
    game, start = launch(material)
    seconds = None
    if game.box(30000)["box"]:
        seconds = time.monotonic() - start
    peak = game.resident_bytes("VmHWM")
    game.stop()
    return seconds, peak


RELOADS = 10


def reloads():
    """While the fragment shader is saved again and again, each reload taken:
    how long the window takes to answer a message (the loop takes messages
    between frames, so this bounds the longest frame, the probe's round trip
    included), and Wine's fps reports."""
    with tempfile.TemporaryFile() as said:
        game = Game(env={"WINEDEBUG": "fps"}, stderr=said)
        game.window()
        time.sleep(2)
        shader = os.path.join(game.scratch, "data", "Quad.ps.hlsl")
        with open(shader) as f:
            source = f.read()
        answers = []
        for index in range(RELOADS):
            with open(shader, "w") as f:
                f.write(source + "// save %d\n" % index)
            started = time.monotonic()
            while time.monotonic() - started < 1.0:
                asked = time.monotonic()
                game.command("answers 5000", 10)
                answers.append(time.monotonic() - asked)
        game.close()
        game.exit_code(30000)
        game.stop()
        said.seek(0)
        rates = [float(v) for v in FPS.findall(said.read())]
    return answers, rates[2:] or rates


SAVES = 12
# What the quad's centre shows, saved in turns: green, then red.
COLOURS = [("0.0, 1.0, 0.0", (0, 255, 0)), ("1.0, 0.0, 0.0", (255, 0, 0))]
SHADER = "float4 main() : COLOR0\n{\n    return float4(%s, 1.0);\n}\n"
# A fragment shader whose colour is in the file it includes.
INCLUDING = '#include "tint.hlsl"\nfloat4 main() : COLOR0\n{\n    return float4(TINT, 1.0);\n}\n'
TINT = "#define TINT float3(%s)\n"
# A fragment shader that does not build, each time with a name of its own.
BROKEN = "float4 main() : COLOR0\n{\n    return float4(1.0, 1.0, 1.0, 1.0) * g_missing%d;\n}\n"


def settled_game(files=None):
    """The program past the start-up's first frames, as a user's save comes,
    and where the quad's centre is on the screen."""
    game = Game(files=files, stderr=subprocess.DEVNULL)
    game.window()
    time.sleep(2)
    image = game.wait_for_client(quad_shown)
    left, top, right, bottom = quad_bounds(image)
    x, y = game.window_info["client"][:2]
    return game, (x + (left + right) // 2, y + (top + bottom) // 2)


def put_back_data(game):
    """data/ deleted and put back from a copy, as a restore from a backup or
    a checkout makes it; then a pause for the watcher to see it."""
    folder = os.path.join(game.scratch, "data")
    copy = os.path.join(game.scratch, "copy")
    shutil.copytree(folder, copy)
    shutil.rmtree(folder)
    shutil.copytree(copy, folder)
    time.sleep(1)


def save_to_screen(saved, text, files=None, before=None):
    """data/SAVED saved in one colour and then the other (TEXT % the colour),
    truncated and written as an editor saves: from each save's last write to
    the first time that the screen shows it, read a pixel at a time, or None
    where 10 s passed without it. BEFORE(game), if given, runs first."""
    game, centre = settled_game(files)
    if before:
        before(game)
    path = os.path.join(game.scratch, "data", saved)
    shown = []
    with screen.PixelReader(game.display) as reader:
        for index in range(SAVES):
            words, colour = COLOURS[index % 2]
            written = saves.save(path, text % words)
            while time.monotonic() - written < 10:
                if close_color(reader.pixel(*centre), colour):
                    break
            seconds = time.monotonic() - written
            shown.append(seconds if seconds < 10 else None)
            time.sleep(0.2)
    game.close()
    game.exit_code(30000)
    game.stop()
    return shown


def broken_save_to_title():
    """The fragment shader saved broken, a new name missing each time: from
    the save's last write to the window's title that says so, read through
    the probe, or None after 10 s; then saved whole again."""
    game, _ = settled_game()
    path = os.path.join(game.scratch, "data", "Quad.ps.hlsl")
    with open(path) as f:
        whole = f.read()
    shown = []
    for index in range(SAVES):
        written = saves.save(path, BROKEN % index)
        said = "g_missing%d" % index
        while time.monotonic() - written < 10 and said not in game.window(1000)["title"]:
            pass
        seconds = time.monotonic() - written
        shown.append(seconds if seconds < 10 else None)
        saves.save(path, whole)
        time.sleep(0.3)
    game.close()
    game.exit_code(30000)
    game.stop()
    return shown


def print_saves(what, shown):
    taken = [1000 * v for v in shown if v is not None]
    print("   %s, %d saves: %s%s"
          % (what, SAVES, "median %.0f ms, slowest %.0f ms (%s ms)" % (
              statistics.median(taken), max(taken), spread(taken)) if taken else "none shown",
             "; %d not within 10 s" % (SAVES - len(taken)) if len(taken) < SAVES else ""))


def save_pauses():
    """The longest pause between two writes of one save, for each shape of
    an editor's save as the harness writes it, over SAVES saves of a 1 MiB
    file: what the settle time must be longer than."""
    pauses = {}
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "saved.hlsl")
        data = b"// " + b"x" * (1024 * 1024 - 4) + b"\n"
        for shape in saves.SHAPES:
            with open(path, "wb") as out:
                out.write(b"\n")
            pauses[shape] = max(saves.save_timed(path, data, shape)[1] for _ in range(SAVES))
    return pauses


def print_all_saves():
    print("   the longest pause within one save of 1 MiB, %d saves of each shape: %s" % (
        SAVES, ", ".join("%s %.1f ms" % (shape, 1000 * pause)
                         for shape, pause in save_pauses().items())))
    print_saves("a saved fragment shader, its last write to the picture",
                save_to_screen("Quad.ps.hlsl", SHADER))
    print_saves("a saved file that the fragment shader includes, to the picture",
                save_to_screen("tint.hlsl", TINT, {"data/Quad.ps.hlsl": INCLUDING,
                                                   "data/tint.hlsl": TINT % "1.0, 1.0, 1.0"}))
    print_saves("the same, after data/ was deleted and put back from a copy",
                save_to_screen("Quad.ps.hlsl", SHADER, before=put_back_data))
    print_saves("a broken save of the fragment shader, to the title that says so",
                broken_save_to_title())
    compile = subprocess.run(WINE + [paths.benchmark("compile_cost.exe")], cwd=REPO,
                             stdout=subprocess.PIPE, text=True).stdout.strip()
    print("   of which the compile of a stage, as a reload makes it (ms): " + compile)


def print_stack(d3d9, wined3d_program, wined3d_launches, wined3d_loop):
    """The frame rate and the start-up on a second Direct3D 9, each beside
    its bare loop on the same stack and beside Wine's own."""
    program = [frame_rate(paths.program(d3d9), d3d9=d3d9) for _ in range(RUNS)]
    loop = [loop_frame_rate(d3d9) for _ in range(RUNS)]
    launches, _ = startup_latency(d3d9)
    loop_fps = statistics.median([fps for fps, _ in loop])
    print("8. on %s (tools/run with MYGAME_D3D9=%s), %d runs of each:" % (
        {"dxvk": "DXVK, Direct3D 9 on Vulkan (lavapipe)"}[d3d9], d3d9, RUNS))
    print("   MyGame.exe frame rate: %s fps; the device-call loop: %s fps (its own count of "
          "presents: %s); MyGame.exe / the loop: %.3f"
          % (spread(program), spread([fps for fps, _ in loop]),
             spread([own for _, own in loop]), statistics.median(program) / loop_fps))
    print("   start-up, launch to the first picture with the quad, %d launches: %s ms"
          % (len(launches), spread([1000 * v for v in launches])))
    print("   against Wine's own: frame rate %.3f, the loop's %.3f, start-up %.3f"
          % (statistics.median(program) / statistics.median(wined3d_program),
             loop_fps / statistics.median([fps for fps, _ in wined3d_loop]),
             statistics.median(launches) / statistics.median(wined3d_launches)))


def main(*sections):
    print("Benchmarks on %d cores, %s" % (len(os.sched_getaffinity(0)), time.strftime("%Y-%m-%d")))
    if sections == ("saves",):
        print_all_saves()
        return 0
    if sections:
        print("tools/bench: the one part that runs alone is 'saves'", file=sys.stderr)
        return 2

    # Taken in turns, so that the machine's drift and the first run's warm-up
    # fall on both alike.
    program, unwatched = [], []
    for _ in range(RUNS):
        program.append(frame_rate(PROGRAM))
        unwatched.append(frame_rate(PROGRAM, ("--no-watch",)))
    print("1. frame rate of MyGame.exe under Wine (Xvfb, llvmpipe), watching its files, "
          "%d runs of %.0f s: %s fps" % (RUNS, SECONDS, spread(program)))
    # Each watching run against the run without watching just after it: the
    # machine's drift cancels within a pair.
    pairs = [watching / not_watching for watching, not_watching in zip(program, unwatched)]
    print("   with --no-watch: %s fps; watching / not: %.3f (each run against the next: %s)"
          % (spread(unwatched), statistics.median(program) / statistics.median(unwatched),
             "median %.3f, min %.3f, max %.3f" % (statistics.median(pairs), min(pairs), max(pairs))))
    answers, rates = reloads()
    print("   %d saves of the fragment shader, one a second: the window's longest answer %.1f ms "
          "(median %.1f ms, %d asked); %s fps meanwhile"
          % (RELOADS, 1000 * max(answers), 1000 * statistics.median(answers), len(answers),
             spread(rates)))

    print_all_saves()

    launches, windows = startup_latency()
    print("2. start-up, launch to the first picture with the quad, %d launches, warm prefix: %s ms"
          % (len(launches), spread([1000 * v for v in launches])))
    print("   launch to the window on screen (Wine's process start and CreateWindowExA): %s ms"
          % spread([1000 * v for v in windows]))
    phases = subprocess.run(WINE + [paths.benchmark("device_loop.exe"), "phases"],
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

    cost = subprocess.run(WINE + [paths.benchmark("frame_cost.exe")], cwd=REPO,
                          stdout=subprocess.PIPE, text=True).stdout.strip()
    print("3. Movement::Update + Graphics::Render on the test doubles: " + cost)

    loop = [loop_frame_rate("wined3d") for _ in range(RUNS)]
    print("4. the nine device calls alone on the same device, %d runs: %s fps (its own count of "
          "presents: %s)" % (RUNS, spread([fps for fps, _ in loop]),
                             spread([own for _, own in loop])))
    print("   MyGame.exe frame rate / device-call loop frame rate: %.3f"
          % (statistics.median(program) / statistics.median([fps for fps, _ in loop])))

    # The native fuzzers of the material run, each for so long: on the fast
    # clock, and the one under the sanitizers once more on the real clock,
    # which finds a step too long between two looks at the clock.
    seconds = os.environ.get("MYGAME_BENCH_FUZZ_SECONDS", "300")
    print("5. the material run's fuzzers, %s s each, inputs up to the file's cap:" % seconds)
    for variant, clock in (("sanitizers", []), ("assertions", []), ("sanitizers", ["--real-clock"])):
        fuzz = subprocess.run([os.path.join(REPO, "tests", "fuzz", "run"),
                               os.path.join(BUILD, "native-" + variant), "--seconds", seconds,
                               "--seed", str(int(time.time()))] + clock, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
        print("   " + " ".join(clock + [fuzz.stdout.strip()]).replace("\n", "\n   "))

    # The longest step between two looks at the clock, for a worst case of
    # each construct of the language at the file's cap, natively under the
    # sanitizers, in CPU time.
    gaps = subprocess.run([os.path.join(BUILD, "native-sanitizers", "native_tests"),
                           "--gtest_filter=Constructs/ParseGapTest.*"], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    print("6. the longest step between two looks at the clock, each construct at the file's cap:")
    for line in gaps.stdout.splitlines():
        if line.startswith("[      gap ] "):
            print("   " + line[len("[      gap ] "):])

    # What a user downloads.
    package = make_package(BUILD)
    print("7. MyGame.exe %d KiB, %s %d KiB" % (os.path.getsize(PROGRAM) // 1024,
                                            os.path.basename(package),
                                            os.path.getsize(package) // 1024))

    print_stack("dxvk", program, launches, loop)


if __name__ == "__main__":
    sys.exit(run_tool("tools/bench", main, *sys.argv[1:]))
