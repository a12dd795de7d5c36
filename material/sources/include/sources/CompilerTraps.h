#pragma once

#include <string>

// Short texts on which Wine's shader compiler ends the program. The quote
// oracle (tests/fuzz/QuoteOracle.cpp) found them. Each is refused before
// the compiler reads it:
//
//   - a zero byte: in an #include's name, the compiler reads freed memory;
//   - an #undef or #define of a macro inside its own arguments, an #include
//     there, or a file that ends there: the compiler frees the macro whose
//     arguments it is still reading.
//
// The arguments are found under two readings: one skips comments and
// strings as a C lexer does, the other reads every byte. A text is refused
// when either finds a trap, so a lexer that reads a comment differently is
// still caught.

// Why the file must not be given to the compiler ("data/a.hlsl:5: an
// #undef of P inside P's own arguments, which Wine's compiler cannot
// take"), or empty.
std::string CompilerTrapInFile(const std::string &path, const std::string &bytes);
