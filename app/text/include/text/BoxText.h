#pragma once

#include <cstddef>
#include <string>

// Text from outside the program (a path, Lua's message, the compiler's
// listing) as it may go into a message box, so that the box lies wholly on
// the smallest screen the program is meant for, 800 by 600 pixels, and its
// OK button can be reached.
//
// The box wraps its text at blanks, by the pixels of its font, and a run
// without blanks wider than it can wrap widens it. So the text is laid out
// here as the box lays it out, in the font's pixels, in rows no wider than
// kBoxRowWidth, which the box's own wrap is never narrower than: a run
// without blanks wider than a row is broken onto the next, a line that
// would take more than kBoxRowsALine rows is cut and says how much of it
// was left out, and the lines past what kBoxTextHeight holds are cut and
// counted. A line break is a line feed, a carriage return, or the two
// together, as the box breaks lines; each is one line feed here. A tab
// becomes a blank, and any other control character its decimal code after
// a backslash, as Lua writes it (\27): the box would draw them as nothing,
// or as a box of their own width. Text that fits, with nothing to replace,
// comes back as it was; the box still wraps it where it would.

// Pixels that a row of the text may take, and that all of its rows may take
// together: with the box's caption, icon, margins and button around them,
// they fit in 800 by 600.
constexpr int kBoxRowWidth = 280;
constexpr int kBoxTextHeight = 420;
// Rows that one line of the text may take.
constexpr int kBoxRowsALine = 3;

// The box's font, as far as its text's layout goes: how many pixels one
// character takes, given as the bytes that show it (one byte that is no
// character for such a byte), and how tall a row is.
struct BoxFont {
  int (*width)(const char *character, size_t length, void *context);
  void *context;
  int rowHeight;
};

// A font for when the box's own cannot be measured: each character as wide,
// and each row as tall, as no letter of a message font at its usual size
// exceeds.
BoxFont WidestLetters();

std::string LayOutForABox(const std::string &text, const BoxFont &font);
