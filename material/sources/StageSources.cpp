/*
 * Serves one shader compile its source and includes from memory. Open turns a name into a path,
 * and Read stamps the file, notes it, then loads it within the caps. The address of the bytes is
 * the key throughout: Open finds the includer by it, and Close the buffer to free.
 */
#include "material/sources/StageSources.h"

#include <algorithm>

// Held by pointer, because a short string keeps its characters inside itself: growth of the list
// must not move bytes that the compiler still reads.
struct StageSources::Opened {
  std::string path;
  std::string bytes;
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

std::string IncludedPath(const std::string &includer, const std::string &name) {
  if (NamesItsOwnPlace(name))
    return name;
  // The slash is kept: "fx/sub/a.hlsl" naming "b.hlsl" gives "fx/sub/b.hlsl".
  const size_t slash = includer.find_last_of("/\\");
  return (slash == std::string::npos ? std::string() : includer.substr(0, slash + 1)) + name;
}

StageSources::StageSources(const std::string &source) : source_(source) {
  Note(source_, StampOfFile(source_.c_str()));
}

StageSources::~StageSources() = default;

const char *StageSources::Open(const char *name, const void *parent, size_t *size) {
  std::string includer = source_;
  for (const auto &opened : opened_)
    if (opened->bytes.data() == parent)
      includer = opened->path;
  const bool source = opens_ == 0 && parent == nullptr && name == source_;
  return Read(source ? source_ : IncludedPath(includer, name), size);
}

const char *StageSources::Read(const std::string &path, size_t *size) {
  const FileStamp stamp = StampOfFile(path.c_str());
  Note(path, stamp);
  std::string why;
  auto opened = std::make_unique<Opened>();
  opened->path = path;
  // Tested before the count goes up: 256 opens pass, the 257th is refused.
  if (opens_ >= kStageOpenCap)
    why = source_ + " opens more than " + std::to_string(kStageOpenCap) +
          " files with its includes: does " + path + " include itself?";
  else if (ReadFileOnDisk(path, kShaderFileCap, "a shader source", &opened->bytes, &why) &&
           opened->bytes.size() > kStageReadCap - std::min(bytesRead_, kStageReadCap))
    why = source_ + " and its includes come to more than " + std::to_string(kStageReadCap) +
          " bytes at " + path;
  // A refused open counts too, and Close gives back neither count nor bytes.
  ++opens_;
  if (!why.empty()) {
    if (refusal_.empty())
      refusal_ = why;
    return nullptr;
  }
  bytesRead_ += opened->bytes.size();
  *size = opened->bytes.size();
  opened_.push_back(std::move(opened));
  return opened_.back()->bytes.data();
}

void StageSources::Close(const void *bytes) {
  for (auto at = opened_.begin(); at != opened_.end(); ++at)
    if ((*at)->bytes.data() == bytes) {
      opened_.erase(at);
      return;
    }
}

void StageSources::Note(const std::string &path, const FileStamp &stamp) {
  // A file opened again keeps its first stamp, so a change between the two opens still shows.
  for (const StampedFile &file : files_)
    if (file.path == path)
      return;
  files_.push_back({path, stamp});
}
