#pragma once

#include <cstddef>
#include <string>

// A piece of text written so many times over: the long inputs of the tests
// (chains of one construct, rows of one letter).
inline std::string Repeat(const std::string &piece, size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i)
    text += piece;
  return text;
}
