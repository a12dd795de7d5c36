"""What the tools and the end-to-end tests share: where things are
(paths), X displays of their own (display), the screen (screen) and what the
default picture looks like (pictures), the program under Wine as a user
meets it, through the probe (game), the Windows package (package) and the
long run that judges a leak (soak).

The tools find it beside them (tools/ is their own folder), the tests
through pytest.ini's pythonpath, and tools/bench through PYTHONPATH, which
tools/common.sh sets. Nothing here changes the environment when imported."""
