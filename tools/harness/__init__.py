"""What the tools and the end-to-end tests share: where things are
(paths), X displays of their own (display), the screen (screen) and what the
default picture looks like (pictures), the program under Wine as a user
meets it, through the probe (game), the Windows package (package) and the
long run that judges a leak (soak).

The tools find it beside them (tools/ is their own folder), the tests
through pytest.ini's pythonpath, and tools/bench through PYTHONPATH, which
tools/common.sh sets. Nothing here changes the environment when imported."""

import subprocess
import sys


class HarnessError(RuntimeError):
    """A step of the harness that did not happen: a wait that passed its
    bound, a helper that ended or could not start. Its text is one line that
    says which step and after how long."""


def run_tool(name, main, *arguments):
    """Runs a tool's main and returns its exit code. A harness step that did
    not happen ends the tool with one line on standard error, "NAME: what",
    and exit code 1, never a traceback; what the tool started is its own
    to end (its main's with-blocks and finally-clauses, then the session of
    the shell tool around it)."""
    try:
        return main(*arguments)
    except (HarnessError, OSError, subprocess.SubprocessError) as error:
        print("%s: %s" % (name, str(error).splitlines()[0] if str(error) else
                          type(error).__name__), file=sys.stderr, flush=True)
        return 1
    except KeyboardInterrupt:
        print("%s: interrupted" % name, file=sys.stderr, flush=True)
        return 130
