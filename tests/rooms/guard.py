"""The guard of the rooms' rule, shown at work: a room sees its own headers
and the doors of the rooms that it links, and nothing else.

The compiler keeps most of the rule: a room's include path holds its own
include/ folder and those of the rooms it links, so an include of another
room's door fails to compile. Shown on two planted sources built in the
sandbox's room (tests/rooms/CMakeLists.txt): one that includes a door the
room may use compiles, one that includes the renderer's does not.

What the compiler cannot keep is a quoted include found beside the file
that includes it: "sandbox/ChunkCheck.h" from material/ finds a room
below's own header there, past its doors, and ".." climbs anywhere, at the
start of a path or in its middle. Those are refused here, for every source
of the program, and shown on planted ones, each way they can be written,
beside the includes that are let through.

    guard.py REPOSITORY BUILD_TREE
"""

import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
PROGRAM = ("app", "graphics", "material", "movement")


def in_a_room_below(folder, header):
    """Whether a folder on the header's path, below the includer's, is a room."""
    parts = header.split("/")[:-1]
    return any(os.path.exists(os.path.join(folder, *parts[:depth], "CMakeLists.txt"))
               for depth in range(1, len(parts) + 1))


CLIMBS = " climbs out of its folder"
REACHES = " reaches into a room below past its doors"


def reach_arounds(root, relative, text):
    """The includes of a source that the include path does not see: a path
    of either slash (MSVC takes a backslash for one), with "." and empty
    parts as the compiler drops them."""
    folder = os.path.join(root, os.path.dirname(relative))
    for match in INCLUDE.finditer(text):
        header = match.group(1)
        where = "%s:%d: #include \"%s\"" % (relative, text.count("\n", 0, match.start()) + 1,
                                             header)
        parts = re.split(r"[/\\]", header)
        plain = "/".join(part for part in parts if part not in ("", "."))
        if ".." in parts:
            yield where + CLIMBS
        elif "/" in plain and os.path.exists(os.path.join(folder, plain)) and \
                in_a_room_below(folder, plain):
            yield where + REACHES


# Planted includes of a source of the material room, and what the guard says
# of each: a climb wherever its ".." stands, a reach into the sandbox's room
# however it is written, and the room's own headers and doors let through.
PLANTED = [
    ("../graphics/Mesh.h", CLIMBS),
    ("sandbox/../../graphics/Mesh.h", CLIMBS),
    ("files/include/../../sandbox/ChunkCheck.h", CLIMBS),
    ("sandbox/..", CLIMBS),
    ("sandbox\\..\\..\\graphics\\Mesh.h", CLIMBS),
    ("sandbox/ChunkCheck.h", REACHES),
    ("./sandbox/ChunkCheck.h", REACHES),
    ("sandbox//ChunkCheck.h", REACHES),
    ("sandbox\\ChunkCheck.h", REACHES),
    ("Shaders.h", None),
    ("./Shaders.h", None),
    ("material/files/FileOnDisk.h", None),
]


def planted_misjudged(root):
    """The planted includes that the guard judges otherwise than PLANTED."""
    for header, expected in PLANTED:
        said = list(reach_arounds(root, "material/Planted.cpp", '#include "%s"\n' % header))
        if said != ([] if expected is None else [
                'material/Planted.cpp:1: #include "%s"%s' % (header, expected)]):
            yield "the planted #include \"%s\" was judged %r" % (header, said)


def sources(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", "-co", "--exclude-standard", "--"]
                            + [room + "/*" for room in PROGRAM], stdout=subprocess.PIPE,
                            text=True, check=True).stdout.split()
    return [name for name in listed if name.endswith((".cpp", ".h"))
            and os.path.exists(os.path.join(root, name))]


def build(tree, target):
    return subprocess.run(["cmake", "--build", tree, "--target", target], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=300)


def main(root, tree):
    failures = []
    allowed = build(tree, "rooms.allowed")
    if allowed.returncode != 0:
        failures.append("an include of a door that the room uses did not compile:\n"
                        + allowed.stdout[-2000:])
    planted = build(tree, "rooms.planted")
    if planted.returncode == 0 or "graphics/shared/SharedState.h" not in planted.stdout:
        failures.append("an include of a door that the room does not use was not refused for "
                        "want of the header:\n" + planted.stdout[-2000:])
    for relative in sources(root):
        with open(os.path.join(root, relative), errors="replace") as source:
            failures.extend(reach_arounds(root, relative, source.read()))
    failures.extend(planted_misjudged(root))
    for failure in failures:
        print(failure)
    if failures:
        print("rooms: %d breach(es) of the rooms' rule: include a room's own headers by their "
              "bare names and another room's by its door's path" % len(failures))
        return 1
    print("rooms: the rule holds: a door not linked is refused by the compiler, and no include "
          "goes around the include path")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
