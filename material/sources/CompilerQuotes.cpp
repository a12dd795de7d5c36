#include "material/sources/CompilerQuotes.h"

#include "graphics/text/BoxText.h"

#include <map>
#include <vector>

// The compiler's files are read here as its lexers read them (Wine's
// preprocessor, then its HLSL parser): comments, strings, names, numbers
// and directives, line by line. Where the two readings could differ, the
// one here is the stricter: it may refuse a name that the compiler would
// never quote, never pass one that it would.

namespace {

bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsNamePart(char c) {
  return IsNameStart(c) || IsDigit(c);
}
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// A run that is quoted, as the box shows it: its first 32 bytes, cut where a
// UTF-8 character starts.
std::string Shown(const std::string &run) {
  const size_t kShown = 32;
  if (run.size() <= kShown)
    return run;
  size_t end = kShown;
  while (end > 0 && (static_cast<unsigned char>(run[end]) & 0xC0) == 0x80)
    --end;
  return run.substr(0, end) + "...";
}

// What is too long and how long, first, so that a title or a box that cuts
// the line keeps it; the run itself, whose start `shown` is, last.
std::string TooLong(const std::string &where, const char *what, size_t length, size_t cap,
                    const char *whose, const std::string &shown) {
  return where + ": " + what + " of " + std::to_string(length) + " bytes, more than the " +
         std::to_string(cap) + " that " + whose + " may have: \"" + Shown(shown) + "\"";
}

// Reads text as the compiler's lexers do, keeping the line count.
class Scanner {
public:
  explicit Scanner(const std::string &text) : text_(text) {}

  bool AtEnd() const {
    return at_ >= text_.size();
  }
  char Peek(size_t ahead = 0) const {
    return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
  }
  size_t At() const {
    return at_;
  }
  size_t Line() const {
    return line_;
  }
  void Next() {
    if (text_[at_++] == '\n')
      ++line_;
  }
  // A backslash that ends a line joins it to the next.
  bool Splice() {
    size_t after = at_ + 1;
    if (Peek() != '\\')
      return false;
    if (after < text_.size() && text_[after] == '\r')
      ++after;
    if (after >= text_.size() || text_[after] != '\n')
      return false;
    at_ = after + 1;
    ++line_;
    return true;
  }
  // A comment, skipped; a // comment up to its line's end, which it leaves.
  bool Comment() {
    if (Peek() != '/' || (Peek(1) != '/' && Peek(1) != '*'))
      return false;
    if (Peek(1) == '/') {
      while (!AtEnd() && Peek() != '\n')
        if (!Splice())
          Next();
      return true;
    }
    at_ += 2;
    while (!AtEnd() && !(Peek() == '*' && Peek(1) == '/'))
      Next();
    at_ = at_ + 2 < text_.size() ? at_ + 2 : text_.size();
    return true;
  }
  std::string Name() {
    const size_t start = at_;
    while (!AtEnd() && IsNamePart(Peek()))
      ++at_;
    return text_.substr(start, at_ - start);
  }
  // A number as the lexers read one: what follows it that is no part of
  // one starts a name.
  void Number() {
    if (Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X') && IsHexDigit(Peek(2))) {
      at_ += 2;
      while (IsHexDigit(Peek()))
        ++at_;
    } else {
      while (IsDigit(Peek()))
        ++at_;
      if (Peek() == '.')
        for (++at_; IsDigit(Peek());)
          ++at_;
      const size_t sign = Peek(1) == '+' || Peek(1) == '-' ? 1 : 0;
      if ((Peek() == 'e' || Peek() == 'E') && IsDigit(Peek(1 + sign)))
        for (at_ += 1 + sign; IsDigit(Peek());)
          ++at_;
      if (Peek() == 'h' || Peek() == 'H' || Peek() == 'f' || Peek() == 'F') {
        ++at_;
        return;
      }
    }
    for (int suffix = 0;
         suffix < 2 && (Peek() == 'u' || Peek() == 'U' || Peek() == 'l' || Peek() == 'L'); ++suffix)
      ++at_;
  }
  // From an opening quote to its closing one, which may be lines later:
  // what is between them. With escapes, a backslash takes the byte after
  // it. A quote that nothing closes is a byte of its own, and so is every
  // later one of the kind: none is looked for again (a file of quotes would
  // be read once for each).
  bool Quoted(char close, bool escapes, std::string *inside) {
    size_t &unclosed = unclosed_[close == '"' ? 0 : 1];
    size_t end = at_ + 1;
    while (at_ < unclosed && end < text_.size() && text_[end] != close)
      end += escapes && text_[end] == '\\' ? 2 : 1;
    if (at_ >= unclosed || end >= text_.size()) {
      if (at_ < unclosed)
        unclosed = at_;
      Next();
      return false;
    }
    *inside = text_.substr(at_ + 1, end - at_ - 1);
    while (at_ <= end)
      Next();
    return true;
  }
  // The rest of the line, joined across backslashes, up to its line feed,
  // which it leaves.
  std::string RestOfLine() {
    const size_t start = at_;
    while (!AtEnd() && Peek() != '\n')
      if (!Splice())
        Next();
    return text_.substr(start, at_ - start);
  }

private:
  const std::string &text_;
  size_t at_ = 0;
  size_t line_ = 1;
  // Where, for a " and for a >, no closing one follows.
  size_t unclosed_[2] = {static_cast<size_t>(-1), static_cast<size_t>(-1)};
};

std::string TrimmedStart(const std::string &text) {
  size_t start = 0;
  while (start < text.size() && IsBlank(text[start]))
    ++start;
  return text.substr(start);
}

// A directive at the start of a line: Wine's preprocessor quotes its name
// when it does not know it, the text of an #error and the name of an
// #include, and reads the names of the others, whose lines are left to be
// read as text. Why, when something is too long.
void Directive(Scanner *scanner, const std::string &bytes, const std::string &where,
               std::string *why) {
  const size_t hash = scanner->At();
  scanner->Next();
  while (scanner->Peek() == ' ' || scanner->Peek() == '\t')
    scanner->Next();
  if (!IsNameStart(scanner->Peek())) {
    // A # of its own, or before a number (`# 5 "name"`): the preprocessor
    // passes the line on, and the parser reads no name in it.
    scanner->RestOfLine();
    return;
  }
  const std::string name = scanner->Name();
  const std::string directive = bytes.substr(hash, scanner->At() - hash);
  if (directive.size() > kQuotedNameCap) {
    *why = TooLong(where, "a directive's name", directive.size(), kQuotedNameCap, "it", directive);
    return;
  }
  if (name == "include") {
    for (;;) {
      if (scanner->Peek() == ' ' || scanner->Peek() == '\t')
        scanner->Next();
      else if (!scanner->Splice())
        break;
    }
    std::string included;
    const char open = scanner->Peek();
    if ((open == '"' || open == '<') &&
        scanner->Quoted(open == '"' ? '"' : '>', false, &included) &&
        included.size() > kQuotedTextCap) {
      *why = TooLong(where, "an included file's name", included.size(), kQuotedTextCap, "it",
                     included);
      return;
    }
    scanner->RestOfLine();
    return;
  }
  if (name == "error") {
    const std::string text = scanner->RestOfLine();
    if (text.size() > kQuotedTextCap)
      *why = TooLong(where, "an #error text", text.size(), kQuotedTextCap, "an #error",
                     TrimmedStart(text));
    return;
  }
  static const char *const kRead[] = {"define", "undef", "if",   "ifdef",
                                      "ifndef", "elif",  "else", "endif"};
  for (const char *read : kRead)
    if (name == read)
      return;
  // #pragma, #line and what the preprocessor does not know: their text is
  // never quoted.
  scanner->RestOfLine();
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
  // A number or a string.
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

} // namespace

std::string LongQuoteInFile(const std::string &path, const std::string &bytes) {
  Scanner scanner(bytes);
  bool lineStart = true;
  std::string why;
  auto where = [&](size_t line) { return path + ":" + std::to_string(line); };
  while (!scanner.AtEnd()) {
    const char c = scanner.Peek();
    if (c == '\n') {
      scanner.Next();
      lineStart = true;
    } else if (IsBlank(c) || scanner.Splice() || scanner.Comment()) {
      if (IsBlank(c))
        scanner.Next();
    } else if (c == '#' && lineStart) {
      const size_t line = scanner.Line();
      lineStart = false;
      Directive(&scanner, bytes, where(line), &why);
      if (!why.empty())
        return why;
    } else {
      lineStart = false;
      std::string inside;
      if (c == '"') {
        scanner.Quoted('"', true, &inside);
      } else if (IsNameStart(c)) {
        const size_t line = scanner.Line();
        const std::string name = scanner.Name();
        if (name.size() > kQuotedNameCap)
          return TooLong(where(line), "a name", name.size(), kQuotedNameCap, "a name", name);
      } else if (IsDigit(c) || (c == '.' && IsDigit(scanner.Peek(1)))) {
        scanner.Number();
      } else {
        scanner.Next();
      }
    }
  }
  return "";
}

std::string LongQuoteInExpanded(const std::string &source, const std::string &text) {
  Scanner scanner(text);
  ArrayDimensions arrays;
  bool lineStart = true;
  auto where = [&](size_t line) { return source + ", preprocessed, line " + std::to_string(line); };
  while (!scanner.AtEnd()) {
    const char c = scanner.Peek();
    const size_t line = scanner.Line();
    std::string inside;
    if (c == '\n') {
      scanner.Next();
      lineStart = true;
    } else if (IsBlank(c) || scanner.Comment()) {
      if (IsBlank(c))
        scanner.Next();
    } else if (c == '#' && lineStart) {
      // A line of the form `# 5 "name"` makes the parser quote the name in
      // place of the source's path: every string on a line of a # counts.
      lineStart = false;
      while (!scanner.AtEnd() && scanner.Peek() != '\n') {
        const size_t at = scanner.Line();
        if (scanner.Peek() == '"' && scanner.Quoted('"', false, &inside)) {
          if (inside.size() > kQuotedPathCap)
            return TooLong(where(at), "a # line names a file", inside.size(), kQuotedPathCap,
                           "a path", inside);
        } else {
          scanner.Next();
        }
      }
    } else {
      lineStart = false;
      if (c == '"') {
        scanner.Quoted('"', false, &inside);
        arrays.OnOther();
      } else if (IsNameStart(c)) {
        const std::string name = scanner.Name();
        // Every name of the file was bounded as it was read: its macros made this one.
        if (name.size() > kQuotedNameCap)
          return TooLong(where(line), "its macros make a name", name.size(), kQuotedNameCap,
                         "a name", name);
        arrays.OnName(name);
      } else if (IsDigit(c) || (c == '.' && IsDigit(scanner.Peek(1)))) {
        scanner.Number();
        arrays.OnOther();
      } else {
        scanner.Next();
        const size_t dimensions = arrays.OnPunctuation(c);
        if (dimensions > kArrayDimensionCap)
          return where(line) + ": a type of " + std::to_string(dimensions) +
                 " array dimensions, its typedefs' included, more than the " +
                 std::to_string(kArrayDimensionCap) + " that a type may have";
      }
    }
  }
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
