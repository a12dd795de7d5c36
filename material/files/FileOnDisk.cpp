#include "material/files/FileOnDisk.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(_WIN32)
#include <direct.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

struct FileCloser {
  void operator()(std::FILE *file) const {
    std::fclose(file);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

#if defined(_WIN32)
using Status = struct _stati64;
int StatusOfPath(const char *path, Status *status) {
  return _stati64(path, status);
}
int StatusOfFile(std::FILE *file, Status *status) {
  return _fstati64(_fileno(file), status);
}
#else
using Status = struct stat;
int StatusOfPath(const char *path, Status *status) {
  return stat(path, status);
}
int StatusOfFile(std::FILE *file, Status *status) {
  return fstat(fileno(file), status);
}
#endif

// What kind of thing the status is of, when it is not a file on disk.
const char *NotAFile(const Status &status) {
  if (S_ISREG(status.st_mode))
    return nullptr;
  if (S_ISDIR(status.st_mode))
    return "a folder";
  if (S_ISFIFO(status.st_mode))
    return "a pipe";
  if (S_ISCHR(status.st_mode))
    return "a device";
  return "not a file";
}

std::string TooLarge(const std::string &path, const std::string &howLarge, size_t cap,
                     const char *what) {
  return path + " is " + howLarge + ", more than the " + std::to_string(cap) + " bytes that " +
         what + " may have";
}

// Opens the path and looks at what it names; the open file when it may be read.
File Open(const std::string &path, size_t cap, const char *what, FileState *state,
          std::string *why) {
  if (path.find('\0') != std::string::npos) {
    *state = FileState::kRefused;
    *why = path + " has a zero byte in its name, which no file's name may have";
    return nullptr;
  }
  // Looked at by its name first: opening a pipe that nobody writes to waits
  // for a writer. Then again once open, in case it was swapped meanwhile.
  Status status;
  const char *kind = StatusOfPath(path.c_str(), &status) == 0 ? NotAFile(status) : nullptr;
  File file(kind ? nullptr : std::fopen(path.c_str(), "rb"));
  if (!kind && !file) {
    const int error = errno;
    *state = FileState::kCannotOpen;
    *why =
        "cannot open " + path + ": " + std::strerror(error) + "\nin the folder " + WorkingFolder();
    return nullptr;
  }
  if (!kind)
    kind = StatusOfFile(file.get(), &status) == 0 ? NotAFile(status)
                                                  : "something whose kind cannot be told";
  if (kind) {
    *state = FileState::kRefused;
    *why = path + " is " + kind + ", not a file on disk";
    return nullptr;
  }
  const long long size = static_cast<long long>(status.st_size);
  if (size > static_cast<long long>(cap)) {
    *state = FileState::kRefused;
    *why = TooLarge(path, std::to_string(size) + " bytes", cap, what);
    return nullptr;
  }
  *state = FileState::kOnDisk;
  return file;
}

void Append(std::string *text, unsigned code) {
  if (code < 0x80) {
    *text += static_cast<char>(code);
  } else if (code < 0x800) {
    *text += static_cast<char>(0xC0 | (code >> 6));
    *text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *text += static_cast<char>(0xE0 | (code >> 12));
    *text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *text += static_cast<char>(0xF0 | (code >> 18));
    *text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

} // namespace

FileState CheckFileOnDisk(const std::string &path, size_t cap, const char *what, std::string *why) {
  FileState state = FileState::kRefused;
  Open(path, cap, what, &state, why);
  return state;
}

bool ReadFileOnDisk(const std::string &path, size_t cap, const char *what, std::string *bytes,
                    std::string *why) {
  FileState state = FileState::kRefused;
  File file = Open(path, cap, what, &state, why);
  if (!file)
    return false;
  bytes->clear();
  char buffer[16384];
  size_t got = 0;
  // A file that grows while it is read is read up to one byte past the cap.
  while ((got = std::fread(buffer, 1, sizeof(buffer), file.get())) > 0) {
    bytes->append(buffer, got);
    if (bytes->size() > cap) {
      *why = TooLarge(path, "larger than that", cap, what);
      return false;
    }
  }
  if (std::ferror(file.get())) {
    *why = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string WorkingFolder() {
  const char *unknown = "(a folder whose name could not be read)";
#if defined(_WIN32)
  // The wide name: the narrow one is the code page's, which may lack the
  // folder's characters.
  wchar_t *name = _wgetcwd(nullptr, 0);
  if (name == nullptr)
    return unknown;
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows names folders in UTF-16");
  const std::string folder = Utf8FromUtf16(reinterpret_cast<const char16_t *>(name), wcslen(name));
#else
  char *name = getcwd(nullptr, 0);
  if (name == nullptr)
    return unknown;
  const std::string folder = name;
#endif
  std::free(name);
  return folder;
}

FileStamp StampOfFile(const char *path) {
  FileStamp stamp;
#if defined(_WIN32)
  // The attributes' write time, in 100 ns: the C library's stat gives whole
  // seconds, in which an editor may save twice. The narrow name, as the
  // shader compiler and the C library open it.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExA(path, GetFileExInfoStandard, &data) &&
      !(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
    stamp.onDisk = true;
    stamp.size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.writeTime = (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                      data.ftLastWriteTime.dwLowDateTime;
  }
#else
  Status status;
  if (StatusOfPath(path, &status) == 0 && S_ISREG(status.st_mode)) {
    stamp.onDisk = true;
    stamp.size = static_cast<unsigned long long>(status.st_size);
    stamp.writeTime = static_cast<unsigned long long>(status.st_mtim.tv_sec) * 1000000000ull +
                      static_cast<unsigned long long>(status.st_mtim.tv_nsec);
  }
#endif
  return stamp;
}

std::string Utf8FromUtf16(const char16_t *text, size_t length) {
  std::string utf8;
  for (size_t i = 0; i < length; ++i) {
    unsigned code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    Append(&utf8, code);
  }
  return utf8;
}
