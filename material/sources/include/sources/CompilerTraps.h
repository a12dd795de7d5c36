#pragma once

#include <string>

// Short texts on which Wine's shader compiler ends the program, found by
// tests/fuzz/QuoteOracle.cpp, each refused before the compiler reads it:
//
//   - a zero byte: in an #include's name the compiler reads freed memory;
//   - an #undef or #define of a macro inside its own arguments, or an
//     #include there, or a file that ends there: the compiler frees the
//     macro that it is still reading the arguments of.
//
// The arguments are found under two readings, one that skips comments and
// strings as a C lexer does and one that reads every byte, and a text is
// refused when either finds it so: a lexer that reads a comment otherwise
// is caught by one of them.

// Why the file must not be given to the compiler ("data/a.hlsl:5: an
// #undef of P inside P's own arguments, which Wine's compiler cannot
// take"), or empty.
std::string CompilerTrapInFile(const std::string &path, const std::string &bytes);
