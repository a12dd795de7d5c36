#include "sources/CompilerTraps.h"
#include "ShaderText.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// A parenthesis that follows a name, still open: a macro's arguments, as
// far as the reading can tell.
struct Group {
  std::string name;
  size_t depth; // of the parentheses around it
};

// One reading of a file, from its start, that stops at the first trap.
class Reading {
public:
  Reading(const std::string &path, const std::string &text, bool skipsComments)
      : path_(path), text_(text), skipsComments_(skipsComments) {}

  // Why the file must not be given, or empty.
  std::string Trap() {
    bool lineStart = true;
    std::string name;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (skipsComments_ && SkipComment())
        continue;
      if (c == '\n') {
        ++line_;
        ++at_;
        lineStart = true;
        continue;
      }
      if (IsBlank(c)) {
        ++at_;
        continue;
      }
      if (c == '#' && lineStart) {
        const std::string why = Directive();
        if (!why.empty())
          return why;
        continue;
      }
      lineStart = false;
      if (skipsComments_ && c == '"') {
        SkipString();
        name.clear();
      } else if (IsWordByte(c)) {
        const size_t start = at_;
        while (at_ < text_.size() && IsWordByte(text_[at_]))
          ++at_;
        name = text_[start] >= '0' && text_[start] <= '9' ? "" : text_.substr(start, at_ - start);
      } else {
        ++at_;
        if (c == '(') {
          if (!name.empty())
            open_.push_back({name, depth_});
          ++depth_;
        } else if (c == ')' && depth_ > 0) {
          --depth_;
          while (!open_.empty() && open_.back().depth >= depth_)
            open_.pop_back();
        }
        name.clear();
      }
    }
    // Arguments that go on past the end of the file go on in the file that
    // included it. A comment that leaves a parenthesis open is no argument.
    if (skipsComments_ && !open_.empty())
      return path_ + ": it ends inside the arguments of " + open_.front().name +
             ", which Wine's compiler cannot take";
    return "";
  }

private:
  // A comment, skipped as a C lexer skips it; false when none starts here.
  bool SkipComment() {
    if (text_.compare(at_, 2, "//") == 0) {
      while (at_ < text_.size() && text_[at_] != '\n') {
        if (text_[at_] == '\\' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n') {
          ++line_;
          ++at_;
        }
        ++at_;
      }
      return true;
    }
    if (text_.compare(at_, 2, "/*") == 0) {
      const size_t end = text_.find("*/", at_ + 2);
      const size_t stop = end == std::string::npos ? text_.size() : end + 2;
      line_ +=
          static_cast<size_t>(std::count(text_.begin() + static_cast<std::ptrdiff_t>(at_),
                                         text_.begin() + static_cast<std::ptrdiff_t>(stop), '\n'));
      at_ = stop;
      return true;
    }
    return false;
  }

  // A string, to its closing quote or the end of its line.
  void SkipString() {
    for (++at_; at_ < text_.size() && text_[at_] != '"' && text_[at_] != '\n'; ++at_)
      if (text_[at_] == '\\' && at_ + 1 < text_.size() && text_[at_ + 1] != '\n')
        ++at_;
    if (at_ < text_.size() && text_[at_] == '"')
      ++at_;
  }

  std::string Word() {
    while (at_ < text_.size() && IsBlank(text_[at_]))
      ++at_;
    const size_t start = at_;
    while (at_ < text_.size() && IsWordByte(text_[at_]))
      ++at_;
    return text_.substr(start, at_ - start);
  }

  // A directive, read to the end of its line, with the lines that
  // backslashes join to it: nothing in it opens or closes arguments.
  std::string Directive() {
    const size_t line = line_;
    ++at_;
    const std::string kind = Word();
    const std::string named = Word();
    while (at_ < text_.size() && text_[at_] != '\n') {
      if (text_[at_] == '\\') {
        size_t after = at_ + 1;
        while (after < text_.size() && IsBlank(text_[after]))
          ++after;
        if (after < text_.size() && text_[after] == '\n') {
          ++line_;
          at_ = after;
        }
      }
      ++at_;
    }
    const std::string where = path_ + ":" + std::to_string(line);
    if (kind == "define" || kind == "undef")
      for (const Group &group : open_)
        if (group.name == named)
          return where + ": a #" + kind + " of " + named + " inside " + named +
                 "'s own arguments, which Wine's compiler cannot take";
    // Only as a lexer reads: a comment's parenthesis, open before an
    // #include, is common.
    if (kind == "include" && skipsComments_ && !open_.empty())
      return where + ": an #include inside the arguments of " + open_.front().name +
             ", which Wine's compiler cannot take";
    return "";
  }

  const std::string &path_;
  const std::string &text_;
  const bool skipsComments_;
  size_t at_ = 0;
  size_t line_ = 1;
  size_t depth_ = 0;
  std::vector<Group> open_;
};

} // namespace

std::string CompilerTrapInFile(const std::string &path, const std::string &bytes) {
  const size_t zero = bytes.find('\0');
  if (zero != std::string::npos)
    return path + ":" +
           std::to_string(1 + std::count(bytes.begin(),
                                         bytes.begin() + static_cast<std::ptrdiff_t>(zero), '\n')) +
           ": a zero byte, which Wine's compiler cannot take";
  for (const bool skipsComments : {true, false}) {
    const std::string why = Reading(path, bytes, skipsComments).Trap();
    if (!why.empty())
      return why;
  }
  return "";
}
