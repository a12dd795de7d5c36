"""What the default picture looks like, and how to find the quad in a grab."""

TINT = (1.0, 0.8, 0.6)  # data/DefaultMaterial.mat.lua: 255, 204, 153

# The grey of each corner of the quad, before the tint.
GREYS = {"top left": 100, "top right": 50, "bottom right": 150, "bottom left": 200}


def close_color(actual, expected, tolerance=8):
    return all(abs(a - e) <= tolerance for a, e in zip(actual, expected))


# How far from 0 a channel of the black background may be, as the screen
# gives it back: the background, and what is not the quad.
BLACK_TOLERANCE = 6


def is_black(pixel):
    return close_color(pixel, (0, 0, 0), BLACK_TOLERANCE)


_LIT = bytes(0 if value <= BLACK_TOLERANCE else 1 for value in range(256))


def quad_bounds(image):
    """The left, top, right and bottom of everything that is not black."""
    left = top = right = bottom = None
    for y, row in enumerate(image.rows):
        lit = row.translate(_LIT)
        first = lit.find(1)
        if first < 0:
            continue
        last = lit.rfind(1)
        top = y if top is None else top
        bottom = y
        left = first // 3 if left is None else min(left, first // 3)
        right = last // 3 if right is None else max(right, last // 3)
    if top is None:
        return None
    return left, top, right, bottom


def quad_centre(image):
    """The pixel at the middle of the quad's bounds, or None with no quad."""
    bounds = quad_bounds(image)
    if bounds is None:
        return None
    return image.pixel((bounds[0] + bounds[2]) // 2, (bounds[1] + bounds[3]) // 2)


def quad_shown(image):
    """A quad on a black background: the first frames take a moment to
    replace the window's own white background."""
    bounds = quad_bounds(image)
    return (bounds is not None and is_black(image.pixel(2, 2))
            and is_black(image.pixel(image.width - 3, image.height - 3)))


def expected_corners(tint):
    return {corner: tuple(round(grey * t) for t in tint) for corner, grey in GREYS.items()}


def corner_points(bounds, inset=3):
    """Just inside each corner of the bounds, never on the edge itself."""
    left, top, right, bottom = bounds
    return {"top left": (left + inset, top + inset),
            "top right": (right - inset, top + inset),
            "bottom right": (right - inset, bottom - inset),
            "bottom left": (left + inset, bottom - inset)}


def outside_points(bounds, gap=3):
    """Just outside the middle of each edge."""
    left, top, right, bottom = bounds
    middle_x, middle_y = (left + right) // 2, (top + bottom) // 2
    return [(left - gap, middle_y), (right + gap, middle_y), (middle_x, top - gap),
            (middle_x, bottom + gap)]


def centred_quad(width, height):
    """Where the quad stands at the start: a quarter of the client area's
    width and height, in its middle, as (x, y, width, height)."""
    return (width * 3 // 8, height * 3 // 8, width // 4, height // 4)


def check_picture(game, tint):
    """The default picture, tinted: a quad of a quarter of the client area in
    its middle, each corner's grey times the tint just inside it, and black
    just outside each edge. Returns the client area's image."""
    image = game.wait_for_client(quad_shown)
    game.expect(*centred_quad(image.width, image.height))
    bounds = quad_bounds(image)
    assert bounds, "no quad on the screen"
    left, top, right, bottom = bounds
    # A quarter of the client area's width and height, in its middle.
    assert abs((right - left + 1) - image.width / 4) <= 3, (bounds, image.width)
    assert abs((bottom - top + 1) - image.height / 4) <= 3, (bounds, image.height)
    assert abs((left + right) / 2 - image.width / 2) <= 3, bounds
    expected = expected_corners(tint)
    for corner, (x, y) in corner_points(bounds).items():
        game.expect(x - 1, y - 1, 3, 3, (255, 0, 255))
        pixel = image.pixel(x, y)
        assert close_color(pixel, expected[corner], 12), \
            "%s is %r, not about %r" % (corner, pixel, expected[corner])
    # Just outside each edge, the black background.
    for x, y in outside_points(bounds):
        game.expect(x - 1, y - 1, 3, 3, (0, 255, 255))
        assert is_black(image.pixel(x, y)), "(%d, %d) outside the quad is %r" % (
            x, y, image.pixel(x, y))
    return image
