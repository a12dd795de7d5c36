#pragma once

#include "files/FileOnDisk.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The files that the compile of one shader stage reads: its source, and
// every file that it includes, at any depth. The compiler asks for each
// through the program's include handler (material/Shaders.cpp), which asks
// here. Each file is:
//   - looked for where the platform's own handler looks;
//   - read only from a file on disk with no zero byte in its name, within
//     the caps below;
//   - made fit for the compiler (TextForTheCompiler), then held to the
//     bounds of what the compiler quotes (CompilerQuotes.h) and to the
//     texts it cannot take (CompilerTraps.h).
// So the compiler reads nothing unchecked, and the watcher knows every file
// that a stage was built from.
//
// A stage is compiled in two passes: the preprocessor's, then the
// compile's. Each file is read from disk once, at its first open. Every
// later open, in either pass, gets the same bytes, so the compile reads
// what was checked.

// Bytes that one shader file may have, its source or an included one: shader
// sources are small, and the platform's compiler takes as much memory as a
// large one, or ends the program, before it says anything.
constexpr size_t kShaderFileCap = size_t{1} * 1024 * 1024;
static_assert(kShaderFileCap <= kStampedBytes, "a watched shader file's stamp hashes it whole");
// Bytes that one stage's compile may read in all, each time that a file is
// opened counted.
constexpr size_t kStageReadCap = size_t{4} * 1024 * 1024;
// Files that one stage's compile may open, each open counted: a file that
// includes itself without end would otherwise hold the compiler for good.
constexpr size_t kStageOpenCap = 256;

// A file's bytes as the compiler is to be given them, made so in place:
// without the byte order mark that Notepad starts UTF-8 with, and UTF-16
// (Notepad's "Unicode", either byte order, told by its mark) as UTF-8. The
// compiler reads only UTF-8, and would take a mark for text. Why the file
// cannot be given, or empty: UTF-32, or a mark anywhere but at the start.
std::string TextForTheCompiler(const std::string &path, std::string *bytes);

// Where a file that `includer` names in an #include is looked for: beside
// the includer (the folder of its path, of either slash), or as it is when
// it names its own place from a root (C:\..., \..., /...). A file that the
// source names through folders (sub/a.hlsl) names from there the files that
// it includes itself.
std::string IncludedPath(const std::string &includer, const std::string &name);

// The files of one compile: made before it, asked through it, on one thread.
class StageSources {
public:
  // `source`: the stage's source, as the compile is given its path.
  explicit StageSources(const std::string &source);
  StageSources(const StageSources &) = delete;
  StageSources &operator=(const StageSources &) = delete;
  ~StageSources();

  // The compiler asks for `name`, included by the file whose bytes it was
  // given at `parent`; a parent that this did not hand out (null, or the
  // source read by the compiler itself) is the source. The first request of
  // a pass, when it is for the source's own path with no parent, is the
  // source: the compiler of Wine reads its source through the handler too.
  // Gives the file's bytes, which stay until Close, or null when the file
  // may not be read: Refusal() then says why.
  const char *Open(const char *name, const void *parent, size_t *size);
  // The compiler is done with bytes that Open gave it.
  void Close(const void *bytes);
  // A new pass of the compiler over the files: the caps count each pass's
  // opens and bytes on their own.
  void BeginPass();

  // Every file that was looked for, the source first, each once, with its
  // stamp from before it was read: what the stage was built from.
  const std::vector<StampedFile> &Files() const {
    return files_;
  }
  // Why the first file that was not given to the compiler was not; empty
  // when every file was.
  const std::string &Refusal() const {
    return refusal_;
  }

private:
  struct Opened;
  struct Read;
  const char *Give(const std::string &path, size_t *size);
  const Read &ReadOnce(const std::string &path);
  // Adds the path to Files(), with its stamp now, unless it is there.
  void Note(const std::string &path);

  std::string source_;
  std::vector<std::unique_ptr<Opened>> opened_;
  // Each file as it was read, by its path.
  std::vector<std::unique_ptr<Read>> read_;
  std::vector<StampedFile> files_;
  std::string refusal_;
  size_t bytesRead_ = 0;
  size_t opens_ = 0;
};
