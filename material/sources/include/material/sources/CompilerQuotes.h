#pragma once

#include <cstddef>
#include <string>

// What the shader compiler copies from its files into a line of its
// listing, held to bounds. Wine's compiler writes each line of its listing
// to Wine's debug output, whose `err` channel is on unless the user turns it
// off, and a line of about a kilobyte there (981 bytes under Wine 8, with
// its prefix) ends the program inside the compile, where nothing can catch
// it. A line quotes at most the path of the file it is about and one or two
// names or types after the words of its message; so each of those is held
// to a bound, and the longest line that they make stays well under that
// kilobyte (docs/material.md has the table of what each message quotes).
// Text that the compiler never quotes (a long expression, a comment, a
// number, a #warning's text, a #define's body) is not bounded here.

// Bytes of a name: an identifier of any kind (a variable, function, type,
// field, macro, semantic, attribute), and a directive's name with the # and
// the blanks before it.
constexpr size_t kQuotedNameCap = 128;
// Bytes of the text of an #error line, and of the name of an #include.
constexpr size_t kQuotedTextCap = 256;
// Bytes of the path that a stage's source is compiled by, as the compiler
// carries it, and of a file that a line of the form `# 5 "name"` names,
// which the compiler then quotes in place of the path.
constexpr size_t kQuotedPathCap = 384;
// Array dimensions of one type, its typedefs' included: the compiler
// writes a type as its element type and each dimension ("float[4][4]").
constexpr size_t kArrayDimensionCap = 8;

// The first thing in a file, as the compiler is given it, that the
// compiler may quote and that is longer than its bound: the file, the line,
// what is too long and the start of it, as a box says it ("data/a.hlsl:3:
// a name of 1100 bytes, more than the 128 that a name may have: "abc...").
// Empty when nothing is.
std::string LongQuoteInFile(const std::string &path, const std::string &bytes);

// The same of the text that the compiler parses once the preprocessor has
// put the includes and macros of `source` in place (D3DXPreprocessShader):
// the names that its ## makes, the strings that its # makes, the arrays
// that its macros and typedefs build. Its lines are of that text.
std::string LongQuoteInExpanded(const std::string &source, const std::string &text);

// The bytes that a path takes in the compiler's messages: as the narrow
// name goes through the code page and back, a byte that is no part of a
// well-formed UTF-8 character comes back as the three of U+FFFD.
size_t QuotedPathBytes(const std::string &path);
