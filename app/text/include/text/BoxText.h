#pragma once

#include <cstddef>
#include <string>

// Text from outside the program (a path, Lua's message, the compiler's
// listing) made fit for a message box. The box must lie wholly on an 800 by
// 600 screen, with its OK button in reach.
//
// The box wraps its text at blanks, in its font's pixels. A run without
// blanks that is wider than the box makes the box wider. So the text is
// laid out here as the box lays it out, in rows no wider than kBoxRowWidth:
//   - a run without blanks wider than a row goes on over the next rows;
//   - a line of more than kBoxRowsALine rows is cut, and says how much was
//     left out;
//   - the lines past what kBoxTextHeight holds are cut, and counted.
// A line break is a line feed, a carriage return, or both together, as the
// box reads them; each becomes one line feed. A tab becomes a blank. Any
// other control character becomes its decimal code after a backslash, as
// Lua writes it (\27), since the box would draw it as nothing or as a box.
// Text that fits, with nothing to replace, comes back as it was.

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
