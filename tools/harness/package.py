"""The zip for Windows users, made by CPack from a configured build tree:
the one place that reads CPack's output. tools/package runs it, and so does
the package's end-to-end test.

    python3 -m harness.package BUILD  ->  prints the zip's path
"""

import os
import re
import subprocess
import sys


def make_package(build):
    """Makes the zip and returns its path; raises with CPack's output when
    CPack fails or names no package."""
    made = subprocess.run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-B",
                           build], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          timeout=120)
    found = re.search(r"^CPack: - package: (.*) generated\.$", made.stdout, re.MULTILINE)
    if made.returncode != 0 or not found:
        raise RuntimeError("cpack did not make the package:\n" + made.stdout)
    return found.group(1)


if __name__ == "__main__":
    try:
        print(make_package(sys.argv[1]))
    except RuntimeError as error:
        sys.exit(str(error))
