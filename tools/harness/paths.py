"""Where things are: the repository, the build tree and what it holds, as
tools/paths.env says. The build tree is MYGAME_BUILD when that is set (ctest
sets it for a build tree elsewhere), the repository's build/ otherwise."""

import os

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def _layout():
    values = {}
    with open(os.path.join(REPO, "tools", "paths.env")) as layout:
        for line in layout:
            line = line.strip()
            if line and not line.startswith("#"):
                name, _, value = line.partition("=")
                values[name] = value
    return values


LAYOUT = _layout()


def build():
    return os.environ.get("MYGAME_BUILD") or os.path.join(REPO, LAYOUT["BUILD"])


def in_build(*parts):
    return os.path.join(build(), *parts)


# The Direct3D 9s that the program runs on: Wine's own (wined3d, on OpenGL),
# and DXVK (on Vulkan), from a copy of the program beside DXVK's d3d9.dll
# (tools/wine/env.sh says what else DXVK takes).
D3D9_STACKS = ("wined3d", "dxvk")


def program(d3d9="wined3d"):
    if d3d9 == "dxvk":
        return in_build(LAYOUT["DXVK"], "MyGame.exe")
    return in_build("MyGame.exe")


# A program to start in the probe's place, for the tests of a probe that
# never answers.
PROBE_VARIABLE = "MYGAME_PROBE"


def probe():
    return os.environ.get(PROBE_VARIABLE) or in_build("tools", "probe", "probe.exe")


def standin():
    return in_build("tools", "probe", "standin.exe")


def standin_library():
    """A library that loads and lacks every function the program calls."""
    return in_build("tools", "probe", "standin-library.dll")


def standin_failing_library():
    """A library whose start-up fails: Windows does not load it."""
    return in_build("tools", "probe", "standin-failing-library.dll")


def benchmark(name, d3d9="wined3d"):
    """A program of tools/benchmarks: frame_cost.exe, device_loop.exe (which
    has a copy for DXVK too)."""
    if d3d9 == "dxvk":
        return in_build(LAYOUT["DXVK"], name)
    return in_build("tools", "benchmarks", name)


def seat_file(number):
    return in_build(LAYOUT["SEATS"], str(number), "seat.env")


def failures():
    """Where a failed end-to-end test leaves its pictures."""
    return in_build(LAYOUT["E2E_FAILURES"])


def wine_script(name):
    """tools/wine/emulator, boot or end."""
    return os.path.join(REPO, "tools", "wine", name)
