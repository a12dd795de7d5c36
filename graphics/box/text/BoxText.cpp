#include "BoxText.h"

namespace {

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 character at `at`, or 1 for a byte
// that does not start one (RFC 3629: no overlong forms, no surrogates,
// nothing past U+10FFFF).
size_t CharacterLength(const std::string &text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = 1;
  unsigned char low = 0x80, high = 0xBF; // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 1;
  }
  if (at + length > text.size())
    return 1;
  const unsigned char second = static_cast<unsigned char>(text[at + 1]);
  if (second < low || second > high)
    return 1;
  for (size_t i = 2; i < length; ++i)
    if (!IsContinuation(static_cast<unsigned char>(text[at + i])))
      return 1;
  return length;
}

// The character at `at` of the line as it is to be shown, with how many
// characters wide that is, and where the next one starts.
size_t NextCharacter(const std::string &text, size_t at, size_t end, std::string *shown,
                     size_t *width) {
  const unsigned char byte = static_cast<unsigned char>(text[at]);
  if (byte == '\t') {
    *shown = " ";
    *width = 1;
    return at + 1;
  }
  if (byte < 0x20 || byte == 0x7F) {
    *shown = "\\" + std::to_string(byte);
    *width = shown->size();
    return at + 1;
  }
  size_t length = CharacterLength(text, at);
  if (at + length > end)
    length = 1;
  shown->assign(text, at, length);
  *width = 1;
  return at + length;
}

bool IsLineBreak(char c) {
  return c == '\r' || c == '\n';
}

// Where the line break at `at` ends: a carriage return and a line feed
// together are one.
size_t AfterLineBreak(const std::string &text, size_t at) {
  return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? at + 2 : at + 1;
}

size_t LineEnd(const std::string &text, size_t start) {
  while (start < text.size() && !IsLineBreak(text[start]))
    ++start;
  return start;
}

// The line from `start` to `end`, broken where a run without blanks is too
// long for the box to wrap, and cut past its cap with a count of the
// characters left out. Widths are what the box shows: an escape's too.
std::string FitLine(const std::string &text, size_t start, size_t end) {
  std::string fitted, shown;
  size_t characters = 0, word = 0, width = 0;
  for (size_t at = start; at < end;) {
    const size_t next = NextCharacter(text, at, end, &shown, &width);
    if (characters + width > kBoxLineCharacters) {
      size_t left = 0;
      while (at < end) {
        at = NextCharacter(text, at, end, &shown, &width);
        ++left;
      }
      return fitted + "... (" + std::to_string(left) + " more character" + (left == 1 ? "" : "s") +
             ")";
    }
    at = next;
    const bool blank = shown == " ";
    if (!blank && word + width > kBoxWordCharacters) {
      fitted += '\n';
      word = 0;
    }
    word = blank ? 0 : word + width;
    characters += width;
    fitted += shown;
  }
  return fitted;
}

} // namespace

std::string FitForABox(const std::string &text, size_t lines) {
  std::string fitted;
  size_t start = 0, shown = 0;
  for (;;) {
    const size_t end = LineEnd(text, start);
    if (shown == lines) {
      // The line that starts here, and every one after it.
      size_t left = 1;
      for (size_t at = end; at < text.size(); at = LineEnd(text, AfterLineBreak(text, at)))
        ++left;
      return fitted + (shown > 0 ? "\n" : "") + "... (" + std::to_string(left) + " more line" +
             (left == 1 ? "" : "s") + ")";
    }
    if (shown > 0)
      fitted += '\n';
    fitted += FitLine(text, start, end);
    ++shown;
    if (end == text.size())
      return fitted;
    start = AfterLineBreak(text, end);
  }
}
