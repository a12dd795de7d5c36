#include "graphics/ErrorBox.h"

#include "graphics/GraphicsState.h"

#include <windows.h>

#include <algorithm>

namespace {

bool StartsACharacter(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// The line, or its start up to where it first passes a cap, and a count of
// the rest.
std::string FitLine(const std::string &line) {
  size_t characters = 0, word = 0, kept = 0, cut = std::string::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    if (!StartsACharacter(line[i]))
      continue;
    word = (line[i] == ' ' || line[i] == '\t') ? 0 : word + 1;
    if (cut == std::string::npos &&
        (characters == kBoxLineCharacters || word > kBoxWordCharacters)) {
      cut = i;
      kept = characters;
    }
    ++characters;
  }
  if (cut == std::string::npos)
    return line;
  const size_t left = characters - kept;
  return line.substr(0, cut) + "... (" + std::to_string(left) + " more character" +
         (left == 1 ? "" : "s") + ")";
}

} // namespace

void ShowErrorBox(const char *text, const char *caption) {
  MessageBoxA(s_renderingWindow, text, caption, MB_ICONERROR);
}

std::string FitForABox(const std::string &text, size_t lines) {
  std::string fitted;
  size_t start = 0, shown = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    if (shown == lines) {
      size_t left = 1;
      for (size_t i = end; i < text.size(); ++i)
        left += text[i] == '\n';
      return fitted + "... (" + std::to_string(left) + " more line" + (left == 1 ? "" : "s") + ")";
    }
    if (shown > 0)
      fitted += '\n';
    fitted += FitLine(text.substr(start, end - start));
    ++shown;
    start = end + 1;
  }
  return fitted;
}
