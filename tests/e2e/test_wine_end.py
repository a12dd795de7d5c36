"""What tools/wine/end leaves in the temporary folder, wherever TMPDIR points: the
folder of the ended prefix's server goes, and the wine-XXXXXX folder around
it once it is empty; another prefix's stays."""

import os
import subprocess

import pytest

from harness import paths

pytestmark = pytest.mark.offscreen


def server_name(prefix):
    status = os.stat(prefix)
    return "server-%x-%x" % (status.st_dev, status.st_ino)


def test_the_ended_prefixs_folders_go_and_no_one_elses(tmp_path):
    temporary = tmp_path / "elsewhere"
    ended, other = tmp_path / "ended", tmp_path / "other"
    for folder in (temporary, ended, other):
        folder.mkdir()
    alone = temporary / "wine-AAAAAA" / server_name(ended)
    shared = temporary / "wine-BBBBBB" / server_name(ended)
    neighbour = temporary / "wine-BBBBBB" / server_name(other)
    for folder in (alone, shared, neighbour):
        folder.mkdir(parents=True)
        (folder / "socket").write_text("")

    subprocess.run([paths.wine_script("end"), str(ended)], check=True, timeout=120,
                   env=dict(os.environ, TMPDIR=str(temporary)))

    assert sorted(os.listdir(temporary)) == ["wine-BBBBBB"]
    assert os.listdir(temporary / "wine-BBBBBB") == [server_name(other)]
