#pragma once

#include <cstddef>
#include <string>

// The one box of every failure once the device's window is known: owned by
// the rendering window, with the error icon and its OK button.
void ShowErrorBox(const char *text, const char *caption);

// Text from outside the program (a path, Lua's message, the compiler's
// listing) as it may go into a box, so that with the fixed texts around it
// the box lies wholly on an 800 by 600 screen and its OK button can be
// reached: at most so many lines, each of at most kBoxLineCharacters
// characters, which the box wraps at its blanks into two at the most. A run
// of more than kBoxWordCharacters characters without a blank, which the box
// cannot wrap and would widen for, is broken onto the next line. A line past
// the cap is cut and says how much of it was left out; so do further lines.
// Text within the caps comes back as it was. Characters are counted, and
// lines cut, as UTF-8.
constexpr size_t kBoxLines = 12;
constexpr size_t kBoxLineCharacters = 120;
constexpr size_t kBoxWordCharacters = 60;
std::string FitForABox(const std::string &text, size_t lines = kBoxLines);
