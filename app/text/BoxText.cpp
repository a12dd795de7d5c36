#include "text/BoxText.h"
#include "text/Utf8.h"

#include <algorithm>

namespace {

// One character of a line as the box is to show it.
struct Shown {
  std::string bytes;
  int width = 0;
  bool blank = false;
};

int WidthOf(const BoxFont &font, const char *bytes, size_t length) {
  // Nothing is taken for nothing wide, so that no line can hold without end.
  return std::max(1, font.width(bytes, length, font.context));
}

// The character at `at` of the line, as it is to be shown; returns where the
// next one starts.
size_t NextCharacter(const std::string &text, size_t at, const BoxFont &font, Shown *shown) {
  const unsigned char byte = static_cast<unsigned char>(text[at]);
  size_t length = 1;
  shown->blank = byte == '\t' || byte == ' ';
  if (shown->blank)
    shown->bytes = " ";
  else if (byte < 0x20 || byte == 0x7F)
    shown->bytes = "\\" + std::to_string(byte);
  else
    shown->bytes.assign(text, at, length = Utf8CharacterLength(text, at));
  if (length > 1) {
    shown->width = WidthOf(font, shown->bytes.data(), length);
  } else {
    // An escape is as wide as what it is written with.
    shown->width = 0;
    for (const char &c : shown->bytes)
      shown->width += WidthOf(font, &c, 1);
  }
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

std::string Counted(size_t count, const char *what) {
  return "... (" + std::to_string(count) + " more " + what + (count == 1 ? "" : "s") + ")";
}

struct FittedLine {
  std::string text;
  int rows = 1;
  // The width of its last row.
  int width = 0;
  // Where the layout stopped: the line's end, unless more rows were needed.
  size_t stop = 0;
};

// The line from `start` to `end` laid out as the box lays it out, in at
// most `maxRows` rows: a run without blanks moves to the next row whole when
// it does not fit the rest of this one, and is broken where it is wider than
// a row, which the box would not break. Stops where a row past `maxRows`
// would begin, or, on the last row, where less than `reserve` pixels would
// be left of it.
FittedLine LayOut(const std::string &text, size_t start, size_t end, const BoxFont &font,
                  int maxRows, int reserve = 0) {
  FittedLine line;
  // The width of the row so far, and of the run without blanks that ends it.
  int row = 0, run = 0;
  Shown shown;
  size_t at = start;
  for (; at < end; line.text += shown.bytes) {
    const size_t next = NextCharacter(text, at, font, &shown);
    if (line.rows >= maxRows && row + shown.width > kBoxRowWidth - reserve)
      break;
    if (row + shown.width > kBoxRowWidth) {
      ++line.rows;
      if (shown.blank) {
        // The box breaks the row at the blank.
        row = run = 0;
      } else if (run < row && run + shown.width <= kBoxRowWidth) {
        // The run moves to the next row, as the box moves it.
        row = run;
      } else {
        // A run as wide as a row: broken here.
        line.text += '\n';
        row = run = 0;
      }
    }
    row += shown.width;
    run = shown.blank ? 0 : run + shown.width;
    at = next;
  }
  line.stop = at;
  line.width = row;
  return line;
}

int WidthOf(const std::string &text, const BoxFont &font) {
  int width = 0;
  Shown shown;
  for (size_t at = 0; at < text.size(); width += shown.width)
    at = NextCharacter(text, at, font, &shown);
  return width;
}

// The rows that a text of one line takes.
int RowsOf(const std::string &text, const BoxFont &font) {
  return LayOut(text, 0, text.size(), font, 1 << 20).rows;
}

// What the cuts say, at their widest. The cut of a line's characters
// follows its last character without a blank, so its dots are kept room for
// on the row that it ends; what follows them starts with a blank, where the
// box may wrap.
const char kCutDots[] = "...";
const char kWidestCharacterCut[] = "... (99999999 more characters)";
const char kWidestLineCut[] = "... (99999999 more lines)";

int WidestLetterWidth(const char *, size_t, void *) {
  return 20;
}

} // namespace

BoxFont WidestLetters() {
  return {WidestLetterWidth, nullptr, 24};
}

std::string LayOutForABox(const std::string &text, const BoxFont &font) {
  const int rows = std::max(1, kBoxTextHeight / std::max(1, font.rowHeight));
  const int characterCutRows = RowsOf(kWidestCharacterCut, font);
  const int dots = WidthOf(kCutDots, font);
  const int lineCutRows = RowsOf(kWidestLineCut, font);
  std::string fitted;
  int used = 0;
  for (size_t start = 0;;) {
    const size_t end = LineEnd(text, start);
    const bool last = end == text.size();
    // While more lines follow, room is kept to count the lines that are cut.
    const int room = rows - used - (last ? 0 : lineCutRows);
    FittedLine line = LayOut(text, start, end, font, std::min(kBoxRowsALine, room));
    if (line.stop < end) {
      // Too long: as much as leaves room to say how much was cut.
      line = LayOut(text, start, end, font, std::min(kBoxRowsALine, room - characterCutRows), dots);
      size_t left = 0;
      Shown shown;
      for (size_t at = line.stop; at < end; ++left)
        at = NextCharacter(text, at, font, &shown);
      // The dots follow the last character unless a run that the box moved
      // to the last row leaves no room for them: then the count takes rows
      // of its own, as many as were kept for it.
      if (line.width + dots > kBoxRowWidth)
        line.text += '\n';
      line.text += Counted(left, "character");
      line.rows += characterCutRows;
    }
    if (room < 1 || line.rows > room) {
      size_t left = 1;
      for (size_t at = end; at < text.size(); at = LineEnd(text, AfterLineBreak(text, at)))
        ++left;
      return fitted + (used > 0 ? "\n" : "") + Counted(left, "line");
    }
    fitted += (used > 0 ? "\n" : "") + line.text;
    used += line.rows;
    if (last)
      return fitted;
    start = AfterLineBreak(text, end);
  }
}
