"""The application window and its loop, seen from outside."""

import os
import shutil

import pytest

from harness import paths
from harness.game import windows_path
from promised import MISSING_LIBRARY_EXIT_CODE

WS_CAPTION = 0x00C00000
WS_SYSMENU = 0x00080000
WS_THICKFRAME = 0x00040000
WS_MINIMIZEBOX = 0x00020000
WS_MAXIMIZEBOX = 0x00010000
WS_EX_WINDOWEDGE = 0x00000100
WS_EX_CLIENTEDGE = 0x00000200


@pytest.mark.both_stacks
def test_window_has_its_class_title_place_and_styles_and_closes_with_zero(game):
    window = game.window_info
    assert window["class"] == "Window Class", window
    assert window["title"] == "My Game Window", window
    assert window["rect"] == [0, 0, 800, 600], window
    style = window["style"]
    assert style & WS_CAPTION == WS_CAPTION, hex(style)
    assert style & WS_SYSMENU and style & WS_MINIMIZEBOX, hex(style)
    assert not style & WS_THICKFRAME, "the window can be resized: %s" % hex(style)
    assert not style & WS_MAXIMIZEBOX, "the window can be maximised: %s" % hex(style)
    exstyle = window["exstyle"]
    assert exstyle & (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE) == \
        WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE, hex(exstyle)
    # The frame is inside the 800 by 600: the client area is smaller.
    assert 0 < window["client"][2] < 800 and 0 < window["client"][3] < 600, window
    assert game.next_box() is None, "a message box appeared at start-up"

    game.close()
    assert game.exit_code() == 0


def test_quit_posted_to_the_thread_becomes_the_exit_code(game):
    game.post_quit(37)
    assert game.exit_code() == 37


# What a Windows without one of the two libraries shows: one box that names
# it and what to do, owned by no window, and the exit code 126.
MISSING_LIBRARIES = [
    ("d3dx9_43", "No D3DX 9",
     "MyGame needs d3dx9_43.dll, the D3DX 9 shader compiler, which this Windows does not have. "
     "Install the DirectX End-User Runtime (June 2010) from Microsoft, then start MyGame again."),
    ("d3d9", "No Direct3D 9",
     "MyGame needs d3d9.dll, Direct3D 9, which this Windows does not have. It is a part of "
     "Windows: repair or update Windows, then start MyGame again."),
]


@pytest.mark.parametrize("library, caption, text", MISSING_LIBRARIES,
                         ids=[library for library, _, _ in MISSING_LIBRARIES])
def test_a_missing_library_costs_one_unowned_box_and_exit_code_126(launch, library, caption,
                                                                     text):
    # The library disabled for this run alone.
    game = launch(env={"WINEDLLOVERRIDES": library + "=d"})
    box = game.box(20000)
    assert box["box"], "no box within 20 s"
    assert box["caption"] == caption and box["text"] == text, box
    assert box["owner"] == 0 and box["icon"] == "error", box
    assert game.find_window(0) is None, "a window came with the box"
    game.check_box_drawn(box)
    game.press_ok()
    assert game.exit_code(5000) == MISSING_LIBRARY_EXIT_CODE


# A library that loads but lacks the function that the program takes from
# it (damaged, of another version, a stand-in): the box names the library,
# the function and the copy that was found, and the run ends with 126, as
# for a missing one. The stand-in goes beside a copy of the program, where
# Windows looks first, and Wine takes it over its own.
LACKING_FUNCTIONS = [
    ("d3dx9_43", "No D3DX 9", "D3DXCompileShaderFromFileA",
     "MyGame needs d3dx9_43.dll, the D3DX 9 shader compiler."),
    ("d3d9", "No Direct3D 9", "Direct3DCreate9", "MyGame needs d3d9.dll, Direct3D 9."),
]


@pytest.mark.parametrize("library, caption, function, first", LACKING_FUNCTIONS,
                         ids=[library for library, _, _, _ in LACKING_FUNCTIONS])
def test_a_library_without_its_function_costs_one_unowned_box_and_exit_code_126(
        launch, tmp_path, library, caption, function, first):
    shutil.copytree(os.path.join(paths.REPO, "data"), tmp_path / "data")
    program = shutil.copy(paths.program(), tmp_path / "MyGame.exe")
    shutil.copy(paths.standin_library(), tmp_path / (library + ".dll"))
    game = launch(directory=str(tmp_path), exe=program, env={"WINEDLLOVERRIDES": library + "=n"})
    box = game.box(20000)
    assert box["box"], "no box within 20 s"
    lines = box["text"].split("\n")
    assert box["caption"] == caption and lines[0] == first, box
    assert lines[1] == ("The copy that it found lacks its function %s: it is damaged or of "
                        "another version." % function), box
    # The copy's path, which the box breaks across rows where it has no blank.
    assert "".join(lines[2:-1]).lower() == windows_path(tmp_path / (library + ".dll")).lower(), \
        lines
    assert box["owner"] == 0 and box["icon"] == "error", box
    assert game.find_window(0) is None, "a window came with the box"
    game.check_box_drawn(box)
    game.press_ok()
    assert game.exit_code(5000) == MISSING_LIBRARY_EXIT_CODE


def of_another_machine(library):
    """The stand-in library marked as one for 32-bit x86 (its PE header's
    machine), which a 64-bit program cannot load."""
    with open(library, "rb") as f:
        image = bytearray(f.read())
    header = int.from_bytes(image[0x3C:0x40], "little")
    assert image[header:header + 4] == b"PE\0\0"
    image[header + 4:header + 6] = (0x014C).to_bytes(2, "little")
    return bytes(image)


def cut_short(library):
    with open(library, "rb") as f:
        return f.read()[:600]


def failing_start_up(_library):
    with open(paths.standin_failing_library(), "rb") as f:
        return f.read()


# A copy of a library that Windows finds and cannot load, beside a copy of
# the program: the box names the copy and why, and the run ends with 126.
UNLOADABLE = [
    ("d3dx9_43", "No D3DX 9", "MyGame needs d3dx9_43.dll, the D3DX 9 shader compiler.",
     of_another_machine, "it is not a 64-bit Windows library, or it is damaged"),
    ("d3dx9_43", "No D3DX 9", "MyGame needs d3dx9_43.dll, the D3DX 9 shader compiler.",
     cut_short, "it is not a 64-bit Windows library, or it is damaged"),
    ("d3dx9_43", "No D3DX 9", "MyGame needs d3dx9_43.dll, the D3DX 9 shader compiler.",
     failing_start_up, "its start-up failed"),
    ("d3d9", "No Direct3D 9", "MyGame needs d3d9.dll, Direct3D 9.", of_another_machine,
     "it is not a 64-bit Windows library, or it is damaged"),
]


@pytest.mark.parametrize("library, caption, first, make, why", UNLOADABLE,
                         ids=["%s_%s" % (c[0], c[3].__name__) for c in UNLOADABLE])
def test_a_copy_that_does_not_load_is_named_in_one_box_and_exit_code_126(
        launch, tmp_path, library, caption, first, make, why):
    shutil.copytree(os.path.join(paths.REPO, "data"), tmp_path / "data")
    program = shutil.copy(paths.program(), tmp_path / "MyGame.exe")
    copy = tmp_path / (library + ".dll")
    copy.write_bytes(make(paths.standin_library()))
    game = launch(directory=str(tmp_path), exe=program, env={"WINEDLLOVERRIDES": library + "=n"})
    box = game.box(20000)
    assert box["box"], "no box within 20 s"
    lines = box["text"].split("\n")
    assert box["caption"] == caption and lines[0] == first, box
    assert lines[1] == "The copy that it found could not be loaded: %s." % why, box
    # The copy's path, which the box breaks across rows where it has no blank.
    assert "".join(lines[2:-1]).lower() == windows_path(copy).lower(), lines
    assert lines[-1] == "Remove or replace that copy, then start MyGame again.", box
    assert box["owner"] == 0 and box["icon"] == "error", box
    game.press_ok()
    assert game.exit_code(5000) == MISSING_LIBRARY_EXIT_CODE
