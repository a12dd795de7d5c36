#include "sources/CompilerQuotes.h"
#include "ShaderText.h"

#include "text/Utf8.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <vector>

// Each bound is checked on the bytes alone: a word is a run of its
// characters wherever it stands, and a line runs to a line feed that no
// backslash comes before. Only the arrays are read as code, and then every
// byte is code: a [ in a comment counts too.

namespace {

bool IsNameStart(char c) {
  return IsWordByte(c) && !(c >= '0' && c <= '9');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Where a backslash (or its trigraph ??/) at `at`, any blanks after it and
// a line feed end; `at` when that does not start there. Some preprocessors
// join a line whose backslash has blanks after it, so this does too.
size_t AfterSplice(const std::string &text, size_t at) {
  size_t after = at;
  if (text[at] == '\\')
    after = at + 1;
  else if (text.compare(at, 3, "?\?/") == 0)
    after = at + 3;
  else
    return at;
  while (after < text.size() && IsBlank(text[after]))
    ++after;
  return after < text.size() && text[after] == '\n' ? after + 1 : at;
}

// Up to 32 bytes of `text` from `start`, cut where a UTF-8 character starts,
// with "..." when more follows: the start of what is too long, as the box
// and the title show it.
std::string Shown(const std::string &text, size_t start, size_t length) {
  const size_t kShown = 32;
  if (length <= kShown)
    return text.substr(start, length);
  return text.substr(start, Utf8CutLength(text, start, length, kShown)) + "...";
}

// One line of a text, with the lines that backslashes join to it: from
// `start` to the line feed that ends it (or the text's end), `joined`
// lines after the first.
struct Line {
  size_t start = 0;
  size_t end = 0;
  size_t joined = 0;
};

Line LineAt(const std::string &text, size_t start) {
  Line line;
  line.start = start;
  for (size_t at = start;;) {
    const size_t feed = text.find('\n', at);
    if (feed == std::string::npos) {
      line.end = text.size();
      return line;
    }
    size_t back = feed;
    while (back > at && IsBlank(text[back - 1]))
      --back;
    const bool spliced = (back > at && text[back - 1] == '\\') ||
                         (back >= at + 3 && text.compare(back - 3, 3, "?\?/") == 0);
    if (!spliced) {
      line.end = feed;
      return line;
    }
    at = feed + 1;
    ++line.joined;
  }
}

// The first word of a line that is longer than the bound. A word goes on
// across a backslash that ends a line, as the preprocessor joins it.
struct Word {
  size_t length = 0;
  size_t line = 0;     // the physical line where it starts
  std::string letters; // its first letters, for the message
};

bool LongWordIn(const std::string &text, const Line &line, size_t number, Word *found) {
  for (size_t at = line.start; at < line.end;) {
    if (!IsWordByte(text[at])) {
      const size_t after = AfterSplice(text, at);
      number += after != at ? 1 : 0;
      at = after != at ? after : at + 1;
      continue;
    }
    Word word;
    word.line = number;
    while (at < line.end) {
      if (IsWordByte(text[at])) {
        if (word.letters.size() < 33)
          word.letters += text[at];
        ++word.length;
        ++at;
        continue;
      }
      const size_t after = AfterSplice(text, at);
      if (after == at)
        break;
      ++number;
      at = after;
    }
    if (word.length > kQuotedWordCap) {
      *found = word;
      return true;
    }
  }
  return false;
}

std::string TooLongWord(const std::string &where, const char *what, const Word &word) {
  return where + ": " + what + " of " + std::to_string(word.length) + " bytes, more than the " +
         std::to_string(kQuotedWordCap) + " that a word may have: \"" +
         Shown(word.letters, 0, word.letters.size()) + "\"";
}

// `which` says which lines are bounded, after "a line of N bytes".
std::string TooLongLine(const std::string &where, const std::string &text, const Line &line,
                        const char *which) {
  const size_t length = line.end - line.start;
  std::string joined;
  if (line.joined > 0)
    joined = " (with the " + std::to_string(line.joined) + " after it that backslashes join to it)";
  return where + ": a line of " + std::to_string(length) + " bytes" + which + joined +
         ", more than the " + std::to_string(kQuotedLineCap) + " that a line may have: \"" +
         Shown(text, line.start, length) + "\"";
}

// The arrays that a text builds: how many dimensions a type can have, by the
// typedefs named before it in its statement and the dimensions that follow.
class ArrayDimensions {
public:
  // A name.
  void OnName(const std::string &name) {
    const auto known = typedefs_.find(name);
    if (known != typedefs_.end() && known->second > base_)
      base_ = known->second;
    if (name == "typedef" && !inTypedef_) {
      inTypedef_ = true;
      typedefBraces_ = braces_;
    }
    if (inTypedef_ && braces_ == typedefBraces_ && brackets_.empty() && angles_ == 0) {
      declarator_ = name;
      declaratorDimensions_ = 0;
      following_ = true;
    } else if (brackets_.empty()) {
      following_ = false;
    }
    closedValid_ = false;
  }
  // A number.
  void OnOther() {
    closedValid_ = false;
    if (brackets_.empty())
      following_ = false;
  }
  // A byte of punctuation; the dimensions that an array there reaches, or 0.
  size_t OnPunctuation(char c) {
    size_t reached = 0;
    if (c == '[') {
      const size_t chain = closedValid_ && closedDepth_ == brackets_.size() ? closedChain_ + 1 : 1;
      if (brackets_.empty() && following_)
        ++declaratorDimensions_;
      brackets_.push_back(chain);
      reached = base_ + chain;
      closedValid_ = false;
      return reached;
    }
    if (c == ']') {
      if (!brackets_.empty()) {
        closedChain_ = brackets_.back();
        brackets_.pop_back();
        closedDepth_ = brackets_.size();
        closedValid_ = true;
      }
      return 0;
    }
    closedValid_ = false;
    if (!brackets_.empty())
      return 0;
    following_ = false;
    if (c == '<' && inTypedef_)
      ++angles_;
    else if (c == '>' && angles_ > 0)
      --angles_;
    else if ((c == ',' || c == ';') && inTypedef_ && braces_ == typedefBraces_ && angles_ == 0)
      reached = EndDeclarator();
    if (c == ';' && braces_ == typedefBraces_)
      inTypedef_ = false;
    if (c == '{')
      ++braces_;
    else if (c == '}' && braces_ > 0)
      --braces_;
    if (c == ';' || c == '{' || c == '}')
      base_ = 0;
    return reached;
  }

private:
  size_t EndDeclarator() {
    if (declarator_.empty())
      return 0;
    const size_t dimensions = base_ + declaratorDimensions_;
    size_t &known = typedefs_[declarator_];
    if (dimensions > known)
      known = dimensions;
    declarator_.clear();
    return dimensions;
  }

  std::map<std::string, size_t> typedefs_;
  // The most dimensions of a typedef named so far in the statement.
  size_t base_ = 0;
  // For each [ that is open, the length of the run of groups it ends.
  std::vector<size_t> brackets_;
  bool closedValid_ = false;
  size_t closedDepth_ = 0;
  size_t closedChain_ = 0;
  size_t braces_ = 0;
  size_t angles_ = 0;
  bool inTypedef_ = false;
  size_t typedefBraces_ = 0;
  std::string declarator_;
  size_t declaratorDimensions_ = 0;
  bool following_ = false;
};

// Where a number that starts at `at` ends, as the lexers read one: digits,
// a point and digits, an exponent, and the letters after it are its own.
size_t AfterNumber(const std::string &text, size_t at) {
  auto peek = [&](size_t ahead) { return at + ahead < text.size() ? text[at + ahead] : '\0'; };
  while (IsDigit(peek(0)))
    ++at;
  if (peek(0) == '.')
    for (++at; IsDigit(peek(0));)
      ++at;
  const size_t sign = peek(1) == '+' || peek(1) == '-' ? 1 : 0;
  if ((peek(0) == 'e' || peek(0) == 'E') && IsDigit(peek(1 + sign)))
    for (at += 1 + sign; IsDigit(peek(0));)
      ++at;
  while (IsWordByte(peek(0)))
    ++at;
  return at;
}

// The first type in the text with more dimensions than the bound: its line,
// or 0. Every byte is read as code.
size_t TooManyDimensions(const std::string &text, size_t *dimensions) {
  ArrayDimensions arrays;
  size_t line = 1;
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == '\n') {
      ++line;
      ++at;
    } else if (IsBlank(c)) {
      ++at;
    } else if (IsNameStart(c)) {
      const size_t start = at;
      while (at < text.size() && IsWordByte(text[at]))
        ++at;
      arrays.OnName(text.substr(start, at - start));
    } else if (IsDigit(c) || (c == '.' && at + 1 < text.size() && IsDigit(text[at + 1]))) {
      at = AfterNumber(text, at);
      arrays.OnOther();
    } else {
      ++at;
      const size_t reached = arrays.OnPunctuation(c);
      if (reached > kArrayDimensionCap) {
        *dimensions = reached;
        return line;
      }
    }
  }
  return 0;
}

} // namespace

std::string LongQuoteInFile(const std::string &path, const std::string &bytes) {
  size_t number = 1;
  for (size_t at = 0; at < bytes.size();) {
    const Line line = LineAt(bytes, at);
    Word word;
    if (LongWordIn(bytes, line, number, &word))
      return TooLongWord(path + ":" + std::to_string(word.line), "a word", word);
    if (line.end - line.start > kQuotedLineCap)
      return TooLongLine(path + ":" + std::to_string(number), bytes, line, "");
    number += line.joined + 1;
    at = line.end + 1;
  }
  return "";
}

std::string LongQuoteInExpanded(const std::string &source, const std::string &text) {
  auto where = [&](size_t line) { return source + ", preprocessed, line " + std::to_string(line); };
  size_t number = 1;
  for (size_t at = 0; at < text.size();) {
    const Line line = LineAt(text, at);
    Word word;
    if (LongWordIn(text, line, number, &word))
      return TooLongWord(where(word.line), "its macros make a word", word);
    // The preprocessor writes a blank after each token, which nothing quotes:
    // a line of the file within the bound stays within it.
    Line counted = line;
    while (counted.end > counted.start && IsBlank(text[counted.end - 1]))
      --counted.end;
    const auto start = text.begin() + static_cast<std::ptrdiff_t>(counted.start);
    const auto end = text.begin() + static_cast<std::ptrdiff_t>(counted.end);
    if (counted.end - counted.start > kQuotedLineCap && std::find(start, end, '#') != end)
      return TooLongLine(where(number), text, counted, " that holds a #");
    number += line.joined + 1;
    at = line.end + 1;
  }
  size_t dimensions = 0;
  if (const size_t line = TooManyDimensions(text, &dimensions))
    return where(line) + ": a type of " + std::to_string(dimensions) +
           " array dimensions, its typedefs' included, more than the " +
           std::to_string(kArrayDimensionCap) + " that a type may have";
  return "";
}

size_t QuotedPathBytes(const std::string &path) {
  size_t bytes = 0;
  for (size_t at = 0; at < path.size();) {
    const size_t length = Utf8CharacterLength(path, at);
    const bool wellFormed = length > 1 || static_cast<unsigned char>(path[at]) < 0x80;
    bytes += wellFormed ? length : 3;
    at += length;
  }
  return bytes;
}
