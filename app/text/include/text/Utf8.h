#pragma once

#include <cstddef>
#include <string>

// The program's one reading and writing of UTF-8 (RFC 3629): no overlong
// forms, no surrogates, nothing past U+10FFFF, none cut short.

// The length of the well-formed character at `at`, or 1 for a byte that
// does not start one.
size_t Utf8CharacterLength(const std::string &text, size_t at);

// The longest start of text[start, start + length) of at most `most` bytes
// that ends where a character ends.
size_t Utf8CutLength(const std::string &text, size_t start, size_t length, size_t most);

// UTF-16 as UTF-8, an unpaired surrogate as U+FFFD.
std::string Utf8FromUtf16(const char16_t *text, size_t length);
