"""The tools read the machine's Debian archive from apt's sources, in both
of apt's formats, and fetch through private apts of their own under build/:
the machine's configuration is never changed. DXVK comes from the suite
after the machine's own, at the version that was tested, or at the suite's
own when the archive no longer has it, which is said."""

import hashlib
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


def run_tools(sources_dir, script, build, **env):
    """Runs the script with the tools' apt part and their paths, as the
    tools source them, reading apt's sources from sources_dir and keeping
    its own in build."""
    tools = os.path.join(REPO, "tools")
    command = ("source {0}/paths.env; source {0}/lib/fail.sh; source {0}/lib/apt.sh; "
               "source {0}/lib/dxvk.sh; BUILD={1}; {2}".format(tools, build, script))
    return subprocess.run(["bash", "-c", command],
                          env=dict(os.environ, APT_SOURCES_DIR=sources_dir, **env),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)


def make_sources(tmp_path, files):
    folder = tmp_path / "apt"
    (folder / "sources.list.d").mkdir(parents=True)
    for name, text in files.items():
        (folder / name).write_text(text)
    return str(folder)


def snapshot(folder):
    return {os.path.join(root, name): open(os.path.join(root, name), "rb").read()
            for root, _, names in os.walk(folder) for name in names}


INSTALLER = ("# deb cdrom:[Debian GNU/Linux 12]/ %s main\n\n"
             "deb %s %s-security main\n"
             "deb %s %s main\n"
             "deb %s %s-updates main\n" % (SUITE, SECURITY, SUITE, MIRROR, SUITE, MIRROR, SUITE))
DEB822 = ("# the security archive\nTypes: deb\nURIs: %s\nSuites: %s-security\n"
          "Components: main\n\n"
          "Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\n"
          "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n"
          % (SECURITY, SUITE, MIRROR, SUITE, SUITE))


@pytest.mark.parametrize("files, archive", [
    pytest.param({"sources.list": INSTALLER}, MIRROR + "/", id="one_line"),
    pytest.param({"sources.list": "deb [arch=amd64 signed-by=/etc/k.gpg] http://m/debian %s main\n"
                                  % SUITE}, "http://m/debian/", id="one_line_with_options"),
    pytest.param({"sources.list.d/debian.sources": DEB822}, MIRROR + "/", id="deb822"),
    # A paragraph turned off is not read; an archive of another suite without
    # a dash is taken when none names the machine's own.
    pytest.param({"sources.list.d/a.sources": "Types: deb\nURIs: http://off.example/d\n"
                                              "Suites: %s\nComponents: main\nEnabled: no\n" % SUITE,
                  "sources.list.d/b.list": "deb http://on.example/d stable main\n"},
                 "http://on.example/d/", id="disabled_paragraph_and_a_list_file"),
    pytest.param({}, "", id="no_sources"),
])
def test_the_machines_archive_is_read_from_both_formats(tmp_path, files, archive):
    result = run_tools(make_sources(tmp_path, files), "machine_archive", str(tmp_path / "build"))
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == archive


def test_without_an_archive_the_line_to_add_is_said(tmp_path):
    sources = make_sources(tmp_path, {"sources.list": "# nothing here\n"})
    result = run_tools(sources, "machine_archive_or_die", str(tmp_path / "build"))
    assert result.returncode == 1
    assert result.stdout == ""
    assert result.stderr.splitlines() == [
        "bash: apt's sources name no Debian archive: add the line 'deb URI %s main', with the "
        "URI of a Debian archive, to %s/sources.list, then run this again" % (SUITE, sources)]


def test_the_suite_after_the_machines_comes_from_debians_list_of_releases(tmp_path):
    result = run_tools(str(tmp_path), "next_suite bookworm; next_suite trixie; next_suite sid",
                       str(tmp_path / "build"))
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == ["trixie", "forky"]


def deb(folder, version, dll):
    """A dxvk-wine64 package of the version that holds the given d3d9.dll."""
    root = folder / ("root-" + version)
    (root / "DEBIAN").mkdir(parents=True)
    (root / "DEBIAN" / "control").write_text(
        "Package: dxvk-wine64\nVersion: %s\nArchitecture: amd64\nMaintainer: a <a@mirror.example>\n"
        "Description: a stand-in\n" % version)
    (root / "usr/lib/dxvk/wine64").mkdir(parents=True)
    (root / "usr/lib/dxvk/wine64/d3d9.dll.so").write_bytes(dll)
    (root / "usr/lib/dxvk/wine64/dxgi.dll.so").write_bytes(b"not the program's")
    package = folder / ("dxvk-wine64_%s_amd64.deb" % version)
    subprocess.run(["dpkg-deb", "--root-owner-group", "-Zgzip", "--build", str(root),
                    str(package)], check=True, stdout=subprocess.DEVNULL)
    return package


def archive(tmp_path, suite, versions):
    """A made-up archive of one suite, on disk, with a dxvk-wine64 of each
    version: a Packages index and the Release file that lists it."""
    top = tmp_path / "archive"
    pool = top / "pool"
    pool.mkdir(parents=True)
    stanzas = []
    for version in versions:
        package = deb(pool, version, ("d3d9 of " + version).encode())
        data = package.read_bytes()
        stanzas.append("Package: dxvk-wine64\nVersion: %s\nArchitecture: amd64\n"
                       "Filename: pool/%s\nSize: %d\nSHA256: %s\n" % (
                           version, package.name, len(data), hashlib.sha256(data).hexdigest()))
    index = top / "dists" / suite / "main" / "binary-amd64"
    index.mkdir(parents=True)
    packages = "\n".join(stanzas).encode()
    (index / "Packages").write_bytes(packages)
    (top / "dists" / suite / "Release").write_text(
        "Suite: %s\nCodename: %s\nArchitectures: amd64\nComponents: main\nSHA256:\n %s %d "
        "main/binary-amd64/Packages\n" % (suite, suite, hashlib.sha256(packages).hexdigest(),
                                          len(packages)))
    return "file://%s" % top


@pytest.mark.parametrize("versions, taken, said", [
    pytest.param(["2.6+ds-1", "2.7-1"], "2.6+ds-1", None, id="the_tested_version"),
    pytest.param(["2.7-1"], "2.7-1", "no longer has DXVK 2.6+ds-1, the version that was tested: "
                                     "taking 2.7-1", id="another_version"),
])
def test_dxvk_is_fetched_through_a_private_apt_its_d3d9_alone(tmp_path, versions, taken, said):
    nxt = subprocess.run(["bash", "-c", "source %s/tools/lib/apt.sh; next_suite %s" % (
        REPO, SUITE)], stdout=subprocess.PIPE, text=True, check=True).stdout.strip()
    uri = archive(tmp_path, nxt, versions)
    sources = make_sources(tmp_path, {"sources.list": "deb %s %s main\n" % (MIRROR, SUITE)})
    before = snapshot(sources)
    build = tmp_path / "build"
    # The archive that the machine names is the made-up one on disk.
    script = "machine_archive() { echo %s; }; fetch_dxvk" % uri
    result = run_tools(sources, script, str(build), APT_SOURCE_OPTIONS="trusted=yes")
    assert result.returncode == 0, result.stderr + (build / "apt.log").read_text()
    said_lines = [line for line in result.stdout.splitlines() if "no longer has" in line]
    assert said_lines == ([] if said is None else ["%s %s %s" % (uri, nxt, said)])
    assert sorted(os.listdir(build / "dxvk")) == ["d3d9.dll", "version"]
    assert (build / "dxvk" / "d3d9.dll").read_bytes() == ("d3d9 of " + taken).encode()
    assert snapshot(sources) == before, "the machine's apt sources were changed"
    # Once there, it is not fetched again.
    again = run_tools(sources, "machine_archive() { exit 9; }; fetch_dxvk", str(build))
    assert again.returncode == 0 and again.stdout == "", again
