#pragma once

// The characters of shader text as the checks of this room read them. A
// word is what the compiler can quote as one name, so the bounds on what it
// quotes and the search for macro names agree on it.

inline bool IsWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

// A blank within a line: not a line feed.
inline bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}
