"""The package for Windows users, unpacked where nothing else is and run from
its own folder."""

import os
import zipfile

import pytest

from harness import paths
from harness.package import make_package
from harness.pictures import TINT, check_picture


@pytest.fixture(scope="module")
def package():
    """The zip, made by CPack as tools/package makes it."""
    return make_package(paths.build())


def test_the_unpacked_package_shows_the_default_picture_and_exits_zero(package, launch, tmp_path):
    with zipfile.ZipFile(package) as archive:
        names = sorted(archive.namelist())
        archive.extractall(tmp_path)
    top = os.path.basename(package)[:-len(".zip")] + "/"
    assert names == [top + name for name in (
        "MyGame.exe", "README.txt", "data/", "data/DefaultMaterial.mat.lua", "data/Quad.ps.hlsl",
        "data/Quad.vs.hlsl")], names
    folder = tmp_path / top
    readme = (folder / "README.txt").read_text()
    # What the box of a Windows without D3DX says (test_shell.py), and how to
    # run the program.
    for words in ("MyGame.exe", "d3dx9_43.dll", "DirectX End-User Runtime (June 2010)",
                  '"No D3DX 9"', "code 126", "--no-watch"):
        assert words in readme, "README.txt does not mention %s" % words

    game = launch(directory=str(folder), exe=str(folder / "MyGame.exe"))
    game.window()
    check_picture(game, TINT)
    assert game.box(0)["box"] is False, "a box appeared"
    game.close()
    assert game.exit_code() == 0
