"""The figures that the README and docs/material.md promise, read from the
one file that holds them for every test
(tests/support/include/support/Promised.h), by the same names in
capitals: kShaderSourceBytes is SHADER_SOURCE_BYTES."""

import os
import re

_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support",
                       "include", "support", "Promised.h")
_FIGURE = re.compile(r"^constexpr \w+ k(\w+) = ([0-9.]+);$", re.M)


def _capitals(name):
    return re.sub(r"(?<!^)(?=[A-Z])", "_", name).upper()


def read(path=_HEADER):
    """The figures of the header, by their names in capitals. A figure that
    is not a plain number on a line of its own is refused, not left out."""
    with open(path) as header:
        text = header.read()
    figures = {_capitals(name): float(value) if "." in value else int(value)
               for name, value in _FIGURE.findall(text)}
    if len(figures) != text.count("constexpr "):
        raise ImportError("%s has a figure that is not a plain number on a line of its own"
                          % path)
    return figures


globals().update(read())
