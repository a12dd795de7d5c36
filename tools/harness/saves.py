"""The shapes in which editors save a file, each written as one writes it:
what a watcher of the file is told of, write by write, and has to take once
it is whole. The end-to-end tests and tools/bench save in each."""

import os
import time

# A slow disk's pace: a large file in pieces of 64 KiB, one each 10 ms.
PIECE_BYTES = 64 * 1024
PIECE_PAUSE_S = 0.01

SHAPES = ("truncate_and_write", "rename", "delete_then_create", "in_pieces")


def save(path, data, shape="truncate_and_write"):
    """Writes `data` (bytes or text) to `path` in the shape; returns the time
    (time.monotonic) of its last write."""
    return save_timed(path, data, shape)[0]


def save_timed(path, data, shape="truncate_and_write"):
    """save(), and the longest pause between two of its writes as the
    machine let them come, which on a busy machine may be longer than the
    shape's own."""
    if isinstance(data, str):
        data = data.encode()
    started = time.monotonic()
    if shape == "truncate_and_write":
        # Truncated, then written in two parts, as an editor that writes its
        # buffer in two calls.
        with open(path, "wb") as out:
            out.flush()
            out.write(data[:len(data) // 2])
            out.flush()
            out.write(data[len(data) // 2:])
        return time.monotonic(), time.monotonic() - started
    if shape == "rename":
        temporary = path + ".saving~"
        with open(temporary, "wb") as out:
            out.write(data)
        os.replace(temporary, path)
        return time.monotonic(), 0.0
    if shape == "delete_then_create":
        os.remove(path)
        with open(path, "wb") as out:
            out.write(data)
        return time.monotonic(), time.monotonic() - started
    if shape == "in_pieces":
        longest, last = 0.0, started
        with open(path, "wb") as out:
            for at in range(0, len(data), PIECE_BYTES):
                if at:
                    time.sleep(PIECE_PAUSE_S)
                out.write(data[at:at + PIECE_BYTES])
                out.flush()
                now = time.monotonic()
                longest, last = max(longest, now - last), now
        return last, longest
    raise ValueError("no such shape of a save: %s" % shape)
