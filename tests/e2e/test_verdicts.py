"""Each piece of the harness that carries a verdict to ctest, shown a
failing case: the emulator and its relay, which run every Windows test
under Wine; the relay's last copy of a program's output; and the runner,
which runs every pytest case for ctest. A piece that turned a failure
into a pass would pass every test."""

import os
import re
import select
import signal
import subprocess
import sys
import types

import pytest

from harness import paths

# ctest's summary line of a test: "1/6 Test #1: NAME ....   Passed   0.31 sec".
VERDICT = re.compile(r"Test +#\d+: (\S+) \.+ *(?:\*\*\*)?(Passed|Failed|Skipped)")


def unit_test_command_prefix():
    """How ctest starts a Windows unit test: the emulator and its prefix, as
    the build wrote them for the first unit test, without the program."""
    listing = os.path.join(paths.build(), "tests", "CTestTestfile.cmake")
    with open(listing) as tests:
        for line in tests:
            if line.startswith("add_test(") and "_tests.exe" in line:
                words = re.findall(r'"([^"]*)"', line)
                return words[:next(i for i, word in enumerate(words) if word.endswith(".exe"))]
    raise AssertionError("no Windows unit test in %s" % listing)


# The stand-in's arguments, the exit code that ctest is told to count as a
# skip (or none), and what ctest must then say. A skip is ctest's word that
# the code it saw was exactly that one; a near miss beside it.
EXITS = [
    ("passes", "exit=0", None, "Passed"),
    ("fails", "exit=3", None, "Failed"),
    ("fails_with_3", "exit=3", 3, "Skipped"),
    ("fails_with_3_not_4", "exit=3", 4, "Failed"),
    ("crashes", "crash", None, "Failed"),
    # Wine ends a program that nothing handles a page fault in with the
    # fault's code, 0xC0000005, of which a Unix exit code keeps the 5.
    ("crashes_with_5", "crash", 5, "Skipped"),
]


@pytest.mark.cost(2)
def test_a_windows_programs_exit_code_reaches_ctest_through_the_emulator(tmp_path):
    prefix = unit_test_command_prefix()
    lines = []
    for name, argument, skip, _ in EXITS:
        command = " ".join('"%s"' % word for word in prefix + [paths.standin(), argument])
        lines.append("add_test(%s %s)" % (name, command))
        if skip is not None:
            lines.append("set_tests_properties(%s PROPERTIES SKIP_RETURN_CODE %d)" % (name, skip))
    (tmp_path / "CTestTestfile.cmake").write_text("\n".join(lines) + "\n")
    result = subprocess.run(["ctest", "--test-dir", str(tmp_path), "-j%d" % len(EXITS), "-V"],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, timeout=120)
    verdicts = dict(VERDICT.findall(result.stdout))
    assert verdicts == {name: verdict for name, _, _, verdict in EXITS}, result.stdout
    # The program's own output came through as well.
    assert "exiting with 3" in result.stdout and "crashing" in result.stdout, result.stdout
    assert result.returncode != 0, "ctest passed a run with failed tests"


@pytest.mark.cost(2)
def test_a_crash_under_the_emulator_ends_with_its_own_code_and_starts_no_debugger():
    # Wine starts winedbg for a crash, and on two busy cores winedbg ended
    # about one crashed program in ten with exit code 0: a crashing test
    # would pass. Wine's trace names the debugger that it starts.
    result = subprocess.run(unit_test_command_prefix() + [paths.standin(), "crash"],
                            env=dict(os.environ, WINEDEBUG="+seh"), stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=60)
    said = result.stderr.decode(errors="replace")
    started = re.findall(r"start_debugger Starting debugger (.*)", said)
    assert started == ['L""'], "the crash started a debugger: %r" % started
    assert result.returncode == 5, said[-2000:]


def relay_module():
    """tools/wine/relay as a module, to drive its loop from the test."""
    path = paths.wine_script("relay")
    module = types.ModuleType("relay")
    with open(path) as source:
        exec(compile(source.read(), path, "exec"), module.__dict__)
    return module


@pytest.mark.offscreen
def test_the_relay_copies_what_a_program_wrote_before_it_was_seen_to_end():
    # The program has ended before the relay's first look: all that it wrote
    # is copied by the relay's last step, or by none.
    relay = relay_module()
    child = subprocess.Popen(["sh", "-c", "printf 'last words'; printf 'last error' >&2"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    os.waitid(os.P_PID, child.pid, os.WEXITED | os.WNOWAIT)
    out_read, out_write = os.pipe()
    err_read, err_write = os.pipe()
    relay.pass_on(child, {child.stdout.fileno(): out_write, child.stderr.fileno(): err_write})
    os.close(out_write)
    os.close(err_write)
    with os.fdopen(out_read, "rb") as out, os.fdopen(err_read, "rb") as err:
        assert (out.read(), err.read()) == (b"last words", b"last error")
    assert child.returncode == 0


@pytest.mark.offscreen
@pytest.mark.parametrize("script, code", [
    ("exit 0", 0), ("exit 7", 7), ("kill -9 $$", 128 + signal.SIGKILL)],
    ids=["passes", "fails_with_7", "killed"])
def test_the_relays_exit_code_is_its_commands(script, code):
    result = subprocess.run([sys.executable, paths.wine_script("relay"), "sh", "-c", script],
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    assert result.returncode == code, result.stderr


# Cases for the runner, in a folder of their own: what each must exit with.
RUNNER_CASES = '''
import os, signal

def test_passes():
    pass

def test_fails():
    assert False

def test_killed():
    os.kill(os.getpid(), signal.SIGKILL)
'''
# A killed case: the server says 128 and the signal, as a shell does; run
# by pytest itself, the client is the case and is killed.
RUNNER_VERDICTS = [("test_passes", 0, 0), ("test_fails", 1, 1),
                   ("test_killed", 128 + signal.SIGKILL, -signal.SIGKILL)]


def runner(arguments, folder, build, **options):
    environment = dict(os.environ, MYGAME_BUILD=str(build), PYTHONDONTWRITEBYTECODE="1",
                       PYTHONPATH=os.path.join(paths.REPO, "tools"))
    # As a fresh machine runs it: Python's output to a pipe is buffered
    # unless the caller's environment says otherwise.
    environment.pop("PYTHONUNBUFFERED", None)
    return subprocess.Popen([sys.executable, "-m", "harness.runner"] + arguments, cwd=folder,
                            env=environment, **options)


@pytest.mark.offscreen
@pytest.mark.parametrize("served", [True, False], ids=["through_the_server", "without_it"])
def test_the_runner_exits_with_each_cases_verdict(tmp_path, served):
    folder = tmp_path / "cases"
    folder.mkdir()
    (folder / "test_cases.py").write_text(RUNNER_CASES)
    server = None
    if served:
        server = runner(["serve", str(folder)], folder, tmp_path, stdout=subprocess.PIPE,
                        stderr=subprocess.STDOUT, start_new_session=True)
    try:
        if served:
            # The server says "ready" once it listens; a bound on that wait.
            waited, _, _ = select.select([server.stdout], [], [], 60)
            assert waited, "the runner's server did not say it was ready within 60 s"
            ready = server.stdout.readline()
            assert ready == b"ready\n", ready
        for case, served_code, unserved_code in RUNNER_VERDICTS:
            code = served_code if served else unserved_code
            run = runner(["run", "-q", "-p", "no:cacheprovider", "test_cases.py::" + case],
                         folder, tmp_path, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            output, _ = run.communicate(timeout=60)
            assert run.returncode == code, (case, output)
    finally:
        if server is not None:
            os.killpg(server.pid, signal.SIGKILL)
            server.wait()
