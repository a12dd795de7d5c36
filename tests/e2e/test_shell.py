"""The application window and its loop, seen from outside."""

WS_CAPTION = 0x00C00000
WS_SYSMENU = 0x00080000
WS_THICKFRAME = 0x00040000
WS_MINIMIZEBOX = 0x00020000
WS_MAXIMIZEBOX = 0x00010000
WS_EX_WINDOWEDGE = 0x00000100
WS_EX_CLIENTEDGE = 0x00000200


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
