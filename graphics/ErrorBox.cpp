/*
 * Shows error boxes and trims long text for them. FitForABox splits the text at line feeds and
 * passes each kept line to FitLine, which breaks and cuts it by characters.
 */
#include "graphics/ErrorBox.h"

#include "graphics/GraphicsState.h"

#include <windows.h>

#include <algorithm>

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; every other byte counts as a start.
bool StartsACharacter(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// The line, broken where a run without blanks is too long for the box to
// wrap, and cut past its cap with a count of the rest.
std::string FitLine(const std::string &line) {
  std::string fitted;
  size_t characters = 0, word = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (StartsACharacter(line[i])) {
      // Tested only at a character's first byte, so the cut never splits a multi-byte character.
      if (characters == kBoxLineCharacters) {
        size_t left = 0;
        for (size_t j = i; j < line.size(); ++j)
          left += StartsACharacter(line[j]);
        return fitted + "... (" + std::to_string(left) + " more character" +
               (left == 1 ? "" : "s") + ")";
      }
      const bool blank = line[i] == ' ' || line[i] == '\t';
      // The 61st character of an unbroken run starts a new row; the total in characters runs on.
      if (!blank && word == kBoxWordCharacters) {
        fitted += '\n';
        word = 0;
      }
      word = blank ? 0 : word + 1;
      ++characters;
    }
    fitted += line[i];
  }
  return fitted;
}

} // namespace

void ShowErrorBox(const char *text, const char *caption) {
  MessageBoxA(s_renderingWindow, text, caption, MB_ICONERROR);
}

std::string FitForABox(const std::string &text, size_t lines) {
  std::string fitted;
  size_t start = 0, shown = 0;
  // With <=, empty text still passes once, as one empty line.
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    if (shown == lines) {
      // Starts at 1 for the line at hand: 14 lines with a cap of 12 leave 2.
      size_t left = 1;
      for (size_t i = end; i < text.size(); ++i)
        left += text[i] == '\n';
      return fitted + (shown > 0 ? "\n" : "") + "... (" + std::to_string(left) + " more line" +
             (left == 1 ? "" : "s") + ")";
    }
    if (shown > 0)
      fitted += '\n';
    fitted += FitLine(text.substr(start, end - start));
    ++shown;
    start = end + 1;
  }
  return fitted;
}
