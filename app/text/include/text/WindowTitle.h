#pragma once

#include <cstddef>
#include <string>

// The window's title while a reload's failure stands: the program's title,
// what failed and the first line of why. A title is one short line, and the
// same in every code page, so the line is ASCII: control characters become
// spaces and each other character past ASCII a '?'.

// Characters of the reason that a title shows, an ellipsis included when cut.
constexpr size_t kTitleReasonCap = 120;

// "`title` - `what`: line" for a failure, `title` alone when `what` is null.
std::string WindowTitle(const char *title, const char *what, const std::string &reason);

// The line of a reason that says most: the first that names an error (a
// compiler lists warnings before it), else the first that is not blank. A
// box's text, which says what failed and then, after ":" and a new line,
// why, is looked at from the why.
std::string TitleLineOf(const std::string &reason);
