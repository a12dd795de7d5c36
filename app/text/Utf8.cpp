/*
 * Measures, cuts and produces UTF-8. Utf8CharacterLength counts a byte that starts no well-formed
 * character as one of length 1, so a loop stepping by its result moves forward even through
 * malformed text. Utf8CutLength steps that way, and Utf8FromUtf16 joins surrogate pairs before
 * Append encodes each code point.
 */
#include "text/Utf8.h"

namespace {

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

void Append(std::string *text, unsigned code) {
  if (code < 0x80) {
    *text += static_cast<char>(code);
  } else if (code < 0x800) {
    *text += static_cast<char>(0xC0 | (code >> 6));
    *text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *text += static_cast<char>(0xE0 | (code >> 12));
    *text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *text += static_cast<char>(0xF0 | (code >> 18));
    *text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

} // namespace

size_t Utf8CharacterLength(const std::string &text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = 1;
  unsigned char low = 0x80, high = 0xBF; // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0, a second byte below A0 would be an overlong form; after ED, one above 9F would
    // encode a surrogate.
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 likewise excludes overlong forms, and F4 stops at U+10FFFF.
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

size_t Utf8CutLength(const std::string &text, size_t start, size_t length, size_t most) {
  size_t end = 0;
  while (end < length && end + Utf8CharacterLength(text, start + end) <= most)
    end += Utf8CharacterLength(text, start + end);
  // With three 2-byte characters and a most of 5, end stops at 4. The last character may reach
  // past length, hence the clamp.
  return end < length ? end : length;
}

std::string Utf8FromUtf16(const char16_t *text, size_t length) {
  std::string utf8;
  for (size_t i = 0; i < length; ++i) {
    unsigned code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      // A surrogate without its partner has no UTF-8 form, so the replacement character stands in.
      code = 0xFFFD;
    }
    Append(&utf8, code);
  }
  return utf8;
}
