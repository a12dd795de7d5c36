"""The tools read apt's sources in both of its formats, and add the one
deb-src entry that the Lua source needs, or stop with the line to add."""

import os
import subprocess

import pytest

from harness.paths import REPO

pytestmark = pytest.mark.offscreen


def system_suite():
    with open("/etc/os-release") as release:
        for line in release:
            if line.startswith("VERSION_CODENAME="):
                return line.split("=", 1)[1].strip().strip('"')
    return ""


SUITE = system_suite()
# Made-up archives, in the forms that apt's sources have.
MIRROR = "http://mirror.example/debian"
SECURITY = "http://security.example/debian-security"


def run_tools(sources_dir, script):
    """Runs the script with the tools' apt-sources part, as the tools source
    it, reading apt's sources from sources_dir."""
    lib = os.path.join(REPO, "tools", "lib")
    command = ("source %s/fail.sh; source %s/packages.sh; source %s/apt-sources.sh; "
               "as_root() { \"$@\"; }; %s" % (lib, lib, lib, script))
    return subprocess.run(["bash", "-c", command], env=dict(os.environ, APT_SOURCES_DIR=sources_dir),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30)


def make_sources(tmp_path, files):
    (tmp_path / "sources.list.d").mkdir()
    for name, text in files.items():
        (tmp_path / name).write_text(text)
    return str(tmp_path)


INSTALLER = ("# deb cdrom:[Debian GNU/Linux 12]/ %s main\n\n"
             "deb %s %s main\n"
             "deb %s %s-security main\n"
             "deb %s %s-updates main\n" % (SUITE, MIRROR, SUITE, SECURITY, SUITE, MIRROR, SUITE))
DEB822 = ("Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\n"
          "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n"
          "# the security archive\nTypes: deb\nURIs: %s\n"
          "Suites: %s-security\nComponents: main\n" % (MIRROR, SUITE, SUITE, SECURITY, SUITE))


@pytest.mark.parametrize("files, entries", [
    # The installer's format, and nothing in sources.list.d: the glob of
    # *.sources matches nothing, which once ended the tools without a word.
    pytest.param({"sources.list": INSTALLER},
                 ["deb %s %s -" % (MIRROR, SUITE),
                  "deb %s %s-security -" % (SECURITY, SUITE),
                  "deb %s %s-updates -" % (MIRROR, SUITE)], id="one_line"),
    pytest.param({"sources.list": "deb [arch=amd64 signed-by=/etc/k.gpg] http://m/debian %s main\n"
                                  "deb-src [ trusted=yes ] http://m/debian %s main contrib\n"
                  % (SUITE, SUITE)},
                 ["deb http://m/debian %s /etc/k.gpg" % SUITE, "deb-src http://m/debian %s -" % SUITE],
                 id="one_line_with_options"),
    pytest.param({"sources.list.d/debian.sources": DEB822},
                 ["deb %s %s /usr/share/keyrings/debian-archive-keyring.gpg" % (MIRROR, SUITE),
                  "deb %s %s-updates /usr/share/keyrings/debian-archive-keyring.gpg"
                  % (MIRROR, SUITE),
                  "deb %s %s-security -" % (SECURITY, SUITE)], id="deb822"),
    pytest.param({"sources.list.d/a.sources": "Types: deb deb-src\nURIs: http://m/d\nSuites: s\n"
                                              "Components: main\nEnabled: no\n",
                  "sources.list.d/b.list": "deb http://m/d t main\n"},
                 ["deb http://m/d t -"], id="disabled_paragraph_and_a_list_file"),
    pytest.param({}, [], id="no_sources"),
])
def test_entries_are_read_from_both_formats(tmp_path, files, entries):
    result = run_tools(make_sources(tmp_path, files), "apt_source_entries")
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == entries


@pytest.mark.parametrize("files, signed_by", [
    pytest.param({"sources.list": INSTALLER}, None, id="one_line"),
    pytest.param({"sources.list.d/debian.sources": DEB822},
                 "/usr/share/keyrings/debian-archive-keyring.gpg", id="deb822"),
])
def test_a_missing_deb_src_entry_is_said_and_added_for_the_systems_archive(tmp_path, files,
                                                                           signed_by):
    sources = make_sources(tmp_path, files)
    result = run_tools(sources, "has_deb_src && echo has; add_deb_src; has_deb_src && echo now")
    assert result.returncode == 0, result.stderr
    added = tmp_path / "sources.list.d" / "mygame-deb-src.sources"
    said, now = result.stdout.splitlines()
    assert said == ("apt's sources have no deb-src entry, which the Lua source needs: adding %s "
                    "(deb-src %s %s main); remove that file to undo it" % (added, MIRROR, SUITE))
    assert now == "now"
    expected = "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n" % (MIRROR, SUITE)
    if signed_by:
        expected += "Signed-By: %s\n" % signed_by
    assert added.read_text() == expected


def test_without_an_archive_to_take_it_from_the_line_to_add_is_said(tmp_path):
    sources = make_sources(tmp_path, {"sources.list": "# nothing here\n"})
    result = run_tools(sources, "add_deb_src")
    assert result.returncode == 1
    assert result.stdout == ""
    assert result.stderr.splitlines() == [
        "bash: apt's sources have no deb-src entry, and no Debian archive to take one from: add "
        "the line 'deb-src URI %s main', with the URI of a Debian archive, to %s/sources.list, "
        "then run this again" % (SUITE, sources)]
    assert not (tmp_path / "sources.list.d" / "mygame-deb-src.sources").exists()
