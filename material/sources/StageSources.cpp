/*
 * Serves a shader compile its source and includes from checked copies. Open resolves the requested
 * name to a path; Give applies the caps and hands out a copy of the bytes that ReadOnce loaded,
 * converted and checked. The address of that copy identifies the open file: a nested Open finds
 * its includer by it, and Close frees by it. The files read, their stamps and the first refusal
 * outlast BeginPass, which resets just the two counters.
 */
#include "sources/StageSources.h"

#include "sources/CompilerQuotes.h"
#include "sources/CompilerTraps.h"
#include "text/Utf8.h"

#include <algorithm>

// Held by pointer, so the address of bytes stays put while opened_ grows, even for a short string
// stored inside the object.
struct StageSources::Opened {
  std::string path;
  std::string bytes;
};

// A file as its first open read it: its bytes as the compiler is given
// them, or why it may not be read.
struct StageSources::Read {
  std::string path;
  bool given = false;
  std::string bytes;
  std::string why;
};

namespace {

bool IsSlash(char c) {
  return c == '/' || c == '\\';
}

// A name that says where it is from a root: a drive (C:...), or a slash.
bool NamesItsOwnPlace(const std::string &name) {
  return (!name.empty() && IsSlash(name[0])) || (name.size() >= 2 && name[1] == ':');
}

} // namespace

std::string TextForTheCompiler(const std::string &path, std::string *bytes) {
  std::string &text = *bytes;
  // UTF-32 is tested first: its mark FF FE 00 00 begins with UTF-16's FF FE. The lengths are given
  // because these marks hold zero bytes.
  if (text.compare(0, 4, std::string("\xFF\xFE\0\0", 4)) == 0 ||
      text.compare(0, 4, std::string("\0\0\xFE\xFF", 4)) == 0)
    return path + " is written in UTF-32, which the compiler cannot read: save it as UTF-8";
  const bool little = text.compare(0, 2, "\xFF\xFE") == 0;
  if (little || text.compare(0, 2, "\xFE\xFF") == 0) {
    std::u16string units;
    units.reserve(text.size() / 2);
    for (size_t at = 2; at + 1 < text.size(); at += 2) {
      const unsigned first = static_cast<unsigned char>(text[at]);
      const unsigned second = static_cast<unsigned char>(text[at + 1]);
      units += static_cast<char16_t>(little ? first | second << 8 : first << 8 | second);
    }
    // A byte left over is half a character.
    if (text.size() % 2 == 1)
      units += u'\xFFFD';
    text = Utf8FromUtf16(units.data(), units.size());
  } else if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text.erase(0, 3);
  }
  // Searched after the conversion, so a U+FEFF inside UTF-16 text is found too.
  const size_t mark = text.find("\xEF\xBB\xBF");
  if (mark == std::string::npos)
    return "";
  const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + mark, '\n'));
  return path + ":" + std::to_string(line) +
         ": a byte order mark (U+FEFF) after the start of the file, which the compiler reads as "
         "text";
}

std::string IncludedPath(const std::string &includer, const std::string &name) {
  if (NamesItsOwnPlace(name))
    return name;
  // From data/a.hlsl, the name sub/b.hlsl becomes data/sub/b.hlsl.
  const size_t slash = includer.find_last_of("/\\");
  return (slash == std::string::npos ? std::string() : includer.substr(0, slash + 1)) + name;
}

StageSources::StageSources(const std::string &source) : source_(source) {
  Note(source_);
}

// Defined here because unique_ptr needs Opened and Read complete to delete them.
StageSources::~StageSources() = default;

const char *StageSources::Open(const char *name, const void *parent, size_t *size) {
  std::string includer = source_;
  for (const auto &opened : opened_)
    if (opened->bytes.data() == parent)
      includer = opened->path;
  // Without this case a source data/a.hlsl would be looked for as data/data/a.hlsl.
  const bool source = opens_ == 0 && parent == nullptr && name == source_;
  return Give(source ? source_ : IncludedPath(includer, name), size);
}

// A failed read is kept too, so a refused path gets the same answer at later opens. Paths are
// compared as spelled.
const StageSources::Read &StageSources::ReadOnce(const std::string &path) {
  for (const auto &read : read_)
    if (read->path == path)
      return *read;
  auto read = std::make_unique<Read>();
  read->path = path;
  Note(path);
  if (ReadFileOnDisk(path, kShaderFileCap, "a shader source", &read->bytes, &read->why)) {
    // Converted first, since the two checks after it must see the bytes that the compiler gets.
    read->why = TextForTheCompiler(path, &read->bytes);
    if (read->why.empty())
      read->why = CompilerTrapInFile(path, read->bytes);
    if (read->why.empty())
      read->why = LongQuoteInFile(path, read->bytes);
    read->given = read->why.empty();
  }
  read_.push_back(std::move(read));
  return *read_.back();
}

const char *StageSources::Give(const std::string &path, size_t *size) {
  std::string why;
  const Read *read = nullptr;
  // With a cap of 256, the 257th open of a pass is refused before any read.
  if (opens_ >= kStageOpenCap) {
    Note(path);
    why = source_ + " opens more than " + std::to_string(kStageOpenCap) +
          " files with its includes: does " + path + " include itself?";
  } else {
    read = &ReadOnce(path);
    // The min keeps the unsigned subtraction from wrapping. With 4,000,000 bytes already read,
    // 194,304 remain, so a file of 200,000 is refused.
    if (!read->given)
      why = read->why;
    else if (read->bytes.size() > kStageReadCap - std::min(bytesRead_, kStageReadCap))
      why = source_ + " and its includes come to more than " + std::to_string(kStageReadCap) +
            " bytes at " + path;
  }
  // Refused opens count as well.
  ++opens_;
  if (!why.empty()) {
    if (refusal_.empty())
      refusal_ = why;
    return nullptr;
  }
  // A file opened twice gets two copies with two addresses, so closing one leaves the other in
  // place.
  auto opened = std::make_unique<Opened>();
  opened->path = path;
  opened->bytes = read->bytes;
  bytesRead_ += opened->bytes.size();
  *size = opened->bytes.size();
  opened_.push_back(std::move(opened));
  return opened_.back()->bytes.data();
}

void StageSources::BeginPass() {
  opens_ = 0;
  bytesRead_ = 0;
}

void StageSources::Close(const void *bytes) {
  for (auto at = opened_.begin(); at != opened_.end(); ++at)
    if ((*at)->bytes.data() == bytes) {
      opened_.erase(at);
      return;
    }
}

void StageSources::Note(const std::string &path) {
  // Stamped once, the first time: a stamp asks the platform several things
  // (under Wine, the volume's serial number costs some 0.6 ms).
  for (const StampedFile &file : files_)
    if (file.path == path)
      return;
  files_.push_back({path, StampOfFile(path)});
}
