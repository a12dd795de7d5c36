#include "text/WindowTitle.h"

#include "text/Utf8.h"

namespace {

bool Blank(const std::string &line) {
  return line.find_first_not_of(" \t\r") == std::string::npos;
}

// One character of UTF-8 text as the title shows it; `i` moves past it. A
// byte that is not part of a well-formed character is one of its own, as in
// a box.
char TitleCharacter(const std::string &text, size_t *i) {
  const unsigned char c = static_cast<unsigned char>(text[*i]);
  const size_t length = Utf8CharacterLength(text, *i);
  *i += length;
  if (c < 0x20 || c == 0x7f)
    return ' ';
  return length == 1 && c < 0x80 ? static_cast<char>(c) : '?';
}

} // namespace

std::string TitleLineOf(const std::string &reason) {
  std::string first;
  // A box's text says what failed, then ":" and why on the lines below.
  const size_t below = reason.find(":\n");
  size_t start = below == std::string::npos ? 0 : below + 2;
  while (start <= reason.size()) {
    size_t end = reason.find('\n', start);
    if (end == std::string::npos)
      end = reason.size();
    const std::string line = reason.substr(start, end - start);
    if (line.find("error") != std::string::npos)
      return line;
    if (first.empty() && !Blank(line))
      first = line;
    start = end + 1;
  }
  return first;
}

std::string WindowTitle(const char *title, const char *what, const std::string &reason) {
  std::string text = title;
  if (what == nullptr)
    return text;
  text += " - ";
  text += what;
  text += ": ";
  const std::string line = TitleLineOf(reason);
  const size_t leading = line.find_first_not_of(" \t\r");
  if (leading == std::string::npos)
    return text;
  const size_t end = line.find_last_not_of(" \t\r") + 1;
  std::string shown;
  size_t count = 0;
  for (size_t i = leading; i < end;) {
    if (count == kTitleReasonCap - 3) {
      // Cut only when what is left does not fit in the three characters
      // that the ellipsis would take.
      std::string rest;
      for (size_t j = i; j < end && rest.size() <= 3;)
        rest += TitleCharacter(line, &j);
      shown += rest.size() <= 3 ? rest : "...";
      break;
    }
    shown += TitleCharacter(line, &i);
    ++count;
  }
  return text + shown;
}
