#pragma once

#include <cstddef>
#include <string>

// Text from outside the program (a path, Lua's message, the compiler's
// listing) as it may go into a message box, so that with the fixed texts
// around it the box lies wholly on the smallest screen the program is meant
// for, 800 by 600 pixels, and its OK button can be reached.
//
// A line break is a line feed, a carriage return, or the two together, as
// the box breaks lines; in the text that comes back each is one line feed.
// At most so many lines are kept, each of at most kBoxLineCharacters
// characters, which the box wraps at its blanks into two at the most. A run
// of more than kBoxWordCharacters characters without a blank, which the box
// cannot wrap and would widen for, is broken onto the next line. A line past
// the cap is cut and says how much of it was left out; so do further lines.
// A tab becomes a blank, and any other control character its decimal code
// after a backslash, as Lua writes it (\27): the box would draw them as
// nothing, or as a box of their own width. Characters are counted, and lines
// cut, as UTF-8; a byte that is not part of a well-formed character counts as
// one, as the box shows it. Text within the caps, with nothing to replace,
// comes back as it was.
constexpr size_t kBoxLines = 12;
constexpr size_t kBoxLineCharacters = 120;
constexpr size_t kBoxWordCharacters = 60;
std::string FitForABox(const std::string &text, size_t lines = kBoxLines);
