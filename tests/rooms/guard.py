"""The guard of the rooms' rule, shown at work: a room sees its own headers
and the doors of the rooms that it links, and nothing else.

The compiler keeps most of the rule: a room's include path holds its own
include/ folder and those of the rooms it links, so an include of another
room's door fails to compile. Shown on two planted sources built in the
sandbox's room (tests/rooms/CMakeLists.txt): one that includes a door the
room may use compiles, one that includes the renderer's does not.

What the compiler cannot keep is a quoted include found beside the file
that includes it: "sandbox/ChunkCheck.h" from material/ finds a room
below's own header there, past its doors, and ".." climbs anywhere. Those
are refused here, for every source of the program, and shown refused on a
planted one.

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


def reach_arounds(root, relative, text):
    """The includes of a source that the include path does not see."""
    folder = os.path.join(root, os.path.dirname(relative))
    for match in INCLUDE.finditer(text):
        header = match.group(1)
        where = "%s:%d: #include \"%s\"" % (relative, text.count("\n", 0, match.start()) + 1,
                                             header)
        if ".." in header.split("/"):
            yield where + " climbs out of its folder"
        elif "/" in header and os.path.exists(os.path.join(folder, header)) and \
                in_a_room_below(folder, header):
            yield where + " reaches into a room below past its doors"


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
    planted_text = '#include "sandbox/ChunkCheck.h"\n#include "../graphics/Mesh.h"\n'
    if len(list(reach_arounds(root, "material/Planted.cpp", planted_text))) != 2:
        failures.append("a planted reach-around was not refused")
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
