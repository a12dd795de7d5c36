#pragma once

#include <cstddef>
#include <string>

// The files that a material run reads from the working folder (the material
// file, the shader sources it names), looked at before anything reads them:
// only a file on disk, never a device, a pipe or a folder, which could hold
// the program for as long as their writer waits, and never one past its cap.
// Nothing here needs Windows.

enum class FileState {
  kOnDisk,     // a file on disk, within the cap
  kCannotOpen, // nothing could be opened by that name
  kRefused,    // something that must not be read: why says what
};

// What the path names, without reading it. `what` names the kind of file in
// the reason ("a material file"). A path with a zero byte in it is refused:
// the platform would read only the part before it.
FileState CheckFileOnDisk(const std::string &path, size_t cap, const char *what, std::string *why);

// The whole file, read from a file on disk only and never past `cap` bytes.
// False, with why not, when it cannot be opened or read, is not a file on
// disk or is larger than the cap; a file that cannot be opened is named with
// the folder it was looked for in.
bool ReadFileOnDisk(const std::string &path, size_t cap, const char *what, std::string *bytes,
                    std::string *why);

// The working folder's name in UTF-8. Where the platform names folders in
// UTF-16, an unpaired surrogate, which UTF-8 cannot hold, becomes U+FFFD.
std::string WorkingFolder();

// What a file on disk is now, as far as a watcher of its changes cares: two
// stamps differ when the file was written, replaced or removed. Anything
// that is not a file on disk (nothing, a folder, a pipe) is not on disk.
struct FileStamp {
  bool onDisk = false;
  unsigned long long size = 0;
  // The last write, in the platform's own units (never compared across
  // platforms, only with an earlier stamp of the same file).
  unsigned long long writeTime = 0;

  bool operator==(const FileStamp &other) const {
    return onDisk == other.onDisk && size == other.size && writeTime == other.writeTime;
  }
};

// The path's stamp. Allocates nothing, so that it may be looked at often.
FileStamp StampOfFile(const char *path);

// A file that was read, or looked for, and its stamp from just before.
struct StampedFile {
  std::string path;
  FileStamp stamp;
};

// UTF-16 as UTF-8, an unpaired surrogate as U+FFFD.
std::string Utf8FromUtf16(const char16_t *text, size_t length);
