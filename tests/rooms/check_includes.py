"""Fails when an include of the project's reaches around the build's
include path: through "..", or by a path from the includer's own folder into
a room below it (a folder with a CMakeLists.txt of its own, which the
compiler would find there, past that room's doors). A room includes its own
headers by their bare names, or by their paths within the room, and every
other room's by the door's path.

    check_includes.py REPOSITORY
"""

import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def in_a_room_below(folder, header):
    """Whether a folder on the header's path, below the includer's, is a room."""
    parts = header.split("/")[:-1]
    for depth in range(1, len(parts) + 1):
        if os.path.exists(os.path.join(folder, *parts[:depth], "CMakeLists.txt")):
            return True
    return False


def problems(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", "-co", "--exclude-standard",
                             "*.cpp", "*.h"], stdout=subprocess.PIPE, text=True, check=True)
    for relative in listed.stdout.split():
        path = os.path.join(root, relative)
        if not os.path.exists(path):
            continue
        with open(path, errors="replace") as source:
            text = source.read()
        for match in INCLUDE.finditer(text):
            header = match.group(1)
            line = text.count("\n", 0, match.start()) + 1
            where = "%s:%d: #include \"%s\"" % (relative, line, header)
            if ".." in header.split("/"):
                yield where + " climbs out of its folder"
            elif "/" in header and os.path.exists(os.path.join(os.path.dirname(path), header)):
                if in_a_room_below(os.path.dirname(path), header):
                    yield where + " reaches into a room below past its doors"


def main():
    found = list(problems(sys.argv[1]))
    for problem in found:
        print(problem)
    if found:
        print("%d include(s) around the include path: include a room's own headers by their bare "
              "names and another room's by its door's path" % len(found))
        return 1
    print("every include goes through the include path")
    return 0


if __name__ == "__main__":
    sys.exit(main())
