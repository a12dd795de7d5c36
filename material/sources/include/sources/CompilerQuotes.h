#pragma once

#include <cstddef>
#include <string>

// What the shader compiler copies from its files into a line of its
// listing, held to bounds. Under Wine, each line of the listing goes to
// Wine's `err` debug channel, and a line there of about a kilobyte ends the
// program inside the compile, where nothing can catch it.
//
// A line of the listing is a path, a line and column, and a message that
// quotes at most two names or types, or one directive's text. The bounds
// below hold whatever the compiler's lexers make of the text: they do not
// depend on where a comment, a string or a directive starts, so a lexer
// that reads a corner differently cannot slip past them.
// tests/fuzz/QuoteOracle.cpp holds them to Wine's own listing.

// Bytes of a word: a run of letters, digits, underscores and dollar signs,
// anywhere in the text (comments and strings too), joined across the
// backslashes that end lines. Every name and type name is part of one.
constexpr size_t kQuotedWordCap = 128;
// Bytes of a line, with the lines that backslashes join to it, whatever
// comes before the backslash. A directive's text, an included file's name
// and a file that `# 5 "name"` names are each inside one.
constexpr size_t kQuotedLineCap = 384;
// Bytes of the path that a stage's source is compiled by, as the compiler
// carries it: the compiler starts each line of its listing with it.
constexpr size_t kQuotedPathCap = 384;
// Array dimensions of one type, its typedefs' included: the compiler
// writes a type as its element type and each dimension ("float[4][4]").
constexpr size_t kArrayDimensionCap = 8;

// The first word or line of a file, as the compiler is given it, that is
// longer than its bound. The text gives the file, the line, what is too
// long and how it starts ("data/a.hlsl:3: a word of 1100 bytes, more than
// the 128 that a word may have: "abc..."). Empty when nothing is.
std::string LongQuoteInFile(const std::string &path, const std::string &bytes);

// The same for the preprocessor's text of `source`, with its includes and
// macros in place (D3DXPreprocessShader). Here the macros can make new
// words (##), lines that hold a # (`# 5 "name"` makes the compiler quote
// the name in place of the path), and arrays, with the typedefs. Line
// numbers are that text's.
std::string LongQuoteInExpanded(const std::string &source, const std::string &text);

// The bytes that a path takes in the compiler's messages. The name goes
// through the code page and back, so a byte that is not part of a
// well-formed UTF-8 character comes back as U+FFFD, three bytes.
size_t QuotedPathBytes(const std::string &path);
