"""The guard of the rooms' rule, shown at work: a room sees its own headers
and the doors of the rooms that it links, and nothing else; so does a test.

The compiler keeps most of the rule: a room's include path holds its own
include/ folder and those of the rooms it links, so an include of another
room's door fails to compile. Shown on sources planted in the sandbox's room
and in the unit tests (tests/rooms/CMakeLists.txt): in each, one that
includes a door its home may use compiles, one that includes a door its home
does not link does not.

What the compiler cannot keep is a quoted include found beside the file
that includes it: "sandbox/Own.h" from material/ would find a header of the
sandbox's own there, past its doors, and ".." climbs anywhere, at the start
of a path or in its middle. Those are refused here, for every source
of the program, its tests and its tools, and shown on planted ones in a
small tree of their own, each way they can be written, beside the includes
that are let through. So is an include upward from the renderer, which
its links allow for one call: graphics/Graphics.cpp calls the material
loader, and no other source of graphics/ includes a room above it.

    guard.py REPOSITORY BUILD_TREE TARGET=compiles|refused=HEADER...
"""

import os
import re
import subprocess
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
CHECKED = ("app", "graphics", "material", "movement", "tests", "tools")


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


# Planted includes of a source of a material room, and what the guard says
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
    ("files/FileOnDisk.h", None),
]

# The tree that they are planted in: a material room with a header of its
# own, and a room below it with one of its own beside its sources.
PLANTED_TREE = ["material/CMakeLists.txt", "material/Shaders.h",
                "material/sandbox/CMakeLists.txt", "material/sandbox/ChunkCheck.h",
                "material/files/CMakeLists.txt",
                "material/files/include/files/FileOnDisk.h"]


# The renderer is the floor that the material and movement stand on: it
# includes nothing above it but the material loader that it calls.
UPWARD = ("app/", "material/", "movement/")
UPWARD_ALLOWED = {("graphics/Graphics.cpp", "material/Material.h")}
UPWARD_SAID = " reaches up from the renderer"


def upward(relative, text):
    """The includes of a source of graphics/ of the rooms above it, but the
    one that the renderer needs."""
    if not relative.startswith("graphics/"):
        return
    for match in INCLUDE.finditer(text):
        header = match.group(1)
        if header.startswith(UPWARD) and (relative, header) not in UPWARD_ALLOWED:
            yield "%s:%d: #include \"%s\"%s" % (relative, text.count("\n", 0, match.start()) + 1,
                                                header, UPWARD_SAID)


def upward_misjudged():
    """The guard shown a near miss: the renderer's one include upward let
    through, the same include from another of its sources refused."""
    if list(upward("graphics/Graphics.cpp", '#include "material/Material.h"\n')):
        yield "graphics/Graphics.cpp's include of the material loader was refused"
    if not list(upward("graphics/Mesh.cpp", '#include "material/Material.h"\n')):
        yield "an include of the material from graphics/Mesh.cpp was let through"
    if not list(upward("graphics/shared/SharedState.cpp", '#include "movement/Movement.h"\n')):
        yield "an include of movement from graphics/shared was let through"


def planted_misjudged():
    """The planted includes that the guard judges otherwise than PLANTED."""
    with tempfile.TemporaryDirectory() as root:
        for name in PLANTED_TREE:
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            open(os.path.join(root, name), "w").close()
        for header, expected in PLANTED:
            said = list(reach_arounds(root, "material/Planted.cpp", '#include "%s"\n' % header))
            if said != ([] if expected is None else [
                    'material/Planted.cpp:1: #include "%s"%s' % (header, expected)]):
                yield "the planted #include \"%s\" was judged %r" % (header, said)


def sources(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", "-co", "--exclude-standard", "--"]
                            + [folder + "/*" for folder in CHECKED], stdout=subprocess.PIPE,
                            text=True, check=True).stdout.split()
    return [name for name in listed if name.endswith((".cpp", ".h"))
            and os.path.exists(os.path.join(root, name))]


def build(tree, target):
    return subprocess.run(["cmake", "--build", tree, "--target", target], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=300)


def misbuilt(tree, planted):
    """The planted sources (TARGET=VERDICT=HEADER, as tests/rooms/CMakeLists.txt
    gives them) that the compiler judges otherwise: a refusal must be for
    want of the header, not for another fault."""
    for entry in planted:
        target, verdict, header = entry.split("=", 2)
        built = build(tree, target)
        if verdict == "compiles" and built.returncode != 0:
            yield "%s: an include of a door that its home uses did not compile:\n%s" % (
                target, built.stdout[-2000:])
        elif verdict == "refused" and (built.returncode == 0 or header not in built.stdout):
            yield ("%s: an include that its home may not see was not refused for "
                   "want of the header:\n%s" % (target, built.stdout[-2000:]))


def main(root, tree, planted):
    failures = list(misbuilt(tree, planted))
    for relative in sources(root):
        with open(os.path.join(root, relative), errors="replace") as source:
            text = source.read()
        failures.extend(reach_arounds(root, relative, text))
        failures.extend(upward(relative, text))
    failures.extend(planted_misjudged())
    failures.extend(upward_misjudged())
    for failure in failures:
        print(failure)
    if failures:
        print("rooms: %d breach(es) of the rooms' rule: include a room's own headers by their "
              "bare names and another room's by its door's path" % len(failures))
        return 1
    print("rooms: the rule holds: a door not linked is refused by the compiler, no include "
          "goes around the include path, and the renderer includes upward only the material "
          "loader")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
