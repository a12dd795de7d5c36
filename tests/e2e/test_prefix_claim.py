"""One tool at a time in the tools' Wine prefix: the second is told which
process holds it and stops; the claim goes with the tool that held it,
however it ended."""

import os
import signal
import subprocess
import time

import pytest

from harness import paths

pytestmark = pytest.mark.offscreen

# A tool's claim of a prefix of the test's own, held until the tool is told
# to end (or is killed), as tools/common.sh makes it.
CLAIM = ('source "%s/tools/common.sh"; WINE_PREFIX="$1"; claim_wine_prefix; echo claimed; '
         'read -r _ || true' % paths.REPO)


def claim(prefix, **options):
    return subprocess.Popen(["bash", "-c", CLAIM, "claim", prefix], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **options)


def claimed(tool):
    assert tool.stdout.readline().strip() == "claimed", tool.stderr.read()


def test_a_second_tool_is_told_who_holds_the_prefix_and_stops(tmp_path):
    prefix = str(tmp_path / "prefix")
    first = claim(prefix)
    claimed(first)
    second = claim(prefix)
    _, said = second.communicate(timeout=30)
    assert second.returncode != 0
    assert "another tool (process %d: bash -c" % first.pid in said, said
    assert "is using" in said and len(said.strip().splitlines()) == 1, said
    first.communicate("", timeout=30)


@pytest.mark.parametrize("end", ["exits", "is_killed"])
def test_the_claim_goes_with_the_tool_however_it_ends(tmp_path, end):
    prefix = str(tmp_path / "prefix")
    first = claim(prefix)
    claimed(first)
    if end == "exits":
        first.communicate("", timeout=30)
    else:
        os.kill(first.pid, signal.SIGKILL)
        first.wait(30)
    second = claim(prefix)
    claimed(second)
    second.communicate("", timeout=30)
    assert second.returncode == 0


# A tool that starts a process of its own (a Wine server, say), which keeps
# the claim's lock open when the tool is killed.
CLAIM_AND_START = ('source "%s/tools/common.sh"; WINE_PREFIX="$1"; claim_wine_prefix; '
                   'sleep 120 & echo "claimed $!"; read -r _ || true' % paths.REPO)


def test_a_holder_that_is_gone_is_told_by_what_it_left_holding_the_prefix(tmp_path):
    prefix = str(tmp_path / "prefix")
    tool = subprocess.Popen(["bash", "-c", CLAIM_AND_START, "claim", prefix],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    said, left = tool.stdout.readline().split()
    assert said == "claimed", tool.stderr.read()
    left = int(left)
    try:
        os.kill(tool.pid, signal.SIGKILL)
        tool.wait(30)
        second = claim(prefix)
        _, told = second.communicate(timeout=30)
    finally:
        os.kill(left, signal.SIGKILL)
    assert second.returncode != 0
    assert told.strip() == (
        "claim: processes that an earlier tool (process %d, gone now) left running hold %s: "
        "process %d (sleep 120); end them (tools/wine/end %s), then run this again" % (
            tool.pid, prefix, left, prefix)), told


def test_of_tools_that_start_at_once_one_holds_the_prefix(tmp_path):
    # A check of the owner file and then a write of it would let several
    # through; the lock lets one.
    prefix = str(tmp_path / "prefix")
    tools = [claim(prefix) for _ in range(16)]
    holders = 0
    for tool in tools:
        first = tool.stdout.readline().strip()
        holders += first == "claimed"
    for tool in tools:
        tool.communicate("", timeout=30)
    assert holders == 1, "%d tools held the prefix at once" % holders


def test_a_holder_that_ends_as_it_is_named_is_said_to_have_ended(tmp_path):
    # The holders are found, then named by their command lines: one may end
    # in between, and its command line is then not there to read.
    gone = subprocess.Popen(["true"])
    gone.wait(30)
    named = subprocess.run(["bash", "-c", 'source "%s/tools/common.sh"; described "$1"' % paths.REPO,
                            "described", str(gone.pid)],
                           capture_output=True, text=True, timeout=30)
    assert (named.stdout.strip(), named.stderr) == ("process %d (ended)" % gone.pid, "")
