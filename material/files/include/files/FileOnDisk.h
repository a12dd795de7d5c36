#pragma once

#include <cstddef>
#include <string>

// The files that the program reads from the working folder: the material
// file, and the shader sources it names. Each is looked at before it is
// read. Only a file on disk within its cap is read; never a device, a pipe
// or a folder, which could hold the program for as long as a writer waits.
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

// Bytes of a file that its stamp's hash covers: the most that any file that
// the program reads may have (each reader's cap is held to it).
constexpr size_t kStampedBytes = size_t{1} * 1024 * 1024;

// Which file a path names: the volume and the file's number on it. Two
// files put in turn at one path, or a folder deleted and made again, differ.
struct FileIdentity {
  bool known = false;
  unsigned long long volume = 0;
  unsigned long long index = 0;

  bool operator==(const FileIdentity &other) const {
    return known == other.known && volume == other.volume && index == other.index;
  }
};

// What a file on disk is now, as far as a watcher of its changes cares. Two
// stamps differ when the file was written, replaced or removed, also when
// the new file has the same size and write time (a copy that keeps the
// time, a checkout). Anything that is not a file on disk (nothing, a
// folder, a pipe) counts as not on disk.
struct FileStamp {
  bool onDisk = false;
  unsigned long long size = 0;
  // The last write, in the platform's own units (never compared across
  // platforms, only with an earlier stamp of the same file).
  unsigned long long writeTime = 0;
  FileIdentity identity;
  // A hash of the bytes, or 0 for a file past kStampedBytes.
  unsigned long long contents = 0;

  // The same file, of the same size and write time: only its bytes may
  // differ.
  bool SameFileAndTime(const FileStamp &other) const {
    return onDisk == other.onDisk && size == other.size && writeTime == other.writeTime &&
           identity == other.identity;
  }
  bool operator==(const FileStamp &other) const {
    return SameFileAndTime(other) && contents == other.contents;
  }
};

// The path's stamp; its bytes are read for their hash. `unchanged` may be a
// stamp of the same path taken since its bytes last could have changed
// unseen. When the file, its size and its time are the same as that one's,
// its hash is taken over, so a look that no write was told of reads
// nothing.
FileStamp StampOfFile(const std::string &path, const FileStamp *unchanged = nullptr);

// Which file or folder the path names now; not known when nothing is there.
FileIdentity IdentityOfPath(const std::string &path);

// A file that was read, or looked for, and its stamp from just before.
struct StampedFile {
  std::string path;
  FileStamp stamp;
};

#if defined(_WIN32)
// The path as the platform's wide calls take it, of any length: its narrow
// text read as the code page reads it, made full and marked as a long path
// (\\?\). The narrow calls stop at 260 characters under Wine, and so do
// the wide ones on Windows without the mark.
std::wstring LongWidePath(const std::string &path);
#endif
