#include "files/FileOnDisk.h"
#include "text/Utf8.h"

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
int StatusOfPath(const std::string &path, Status *status) {
  return _wstati64(LongWidePath(path).c_str(), status);
}
int StatusOfFile(std::FILE *file, Status *status) {
  return _fstati64(_fileno(file), status);
}
std::FILE *OpenToRead(const std::string &path) {
  return _wfopen(LongWidePath(path).c_str(), L"rb");
}
#else
using Status = struct stat;
int StatusOfPath(const std::string &path, Status *status) {
  return stat(path.c_str(), status);
}
int StatusOfFile(std::FILE *file, Status *status) {
  return fstat(fileno(file), status);
}
std::FILE *OpenToRead(const std::string &path) {
  return std::fopen(path.c_str(), "rb");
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
  const char *kind = StatusOfPath(path, &status) == 0 ? NotAFile(status) : nullptr;
  File file(kind ? nullptr : OpenToRead(path));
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

namespace {

// FNV-1a: enough to tell one save from another, never 0.
unsigned long long HashOf(const std::string &bytes) {
  unsigned long long hash = 14695981039346656037ull;
  for (const char byte : bytes)
    hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
  return hash == 0 ? 1 : hash;
}

// The stamp's hash: of the file's bytes when it has at most kStampedBytes,
// else 0; and 0 when it cannot be read whole.
unsigned long long ContentsOf(const std::string &path, const FileStamp &stamp) {
  if (stamp.size > kStampedBytes)
    return 0;
  std::string bytes, why;
  return ReadFileOnDisk(path, kStampedBytes, "a file", &bytes, &why) ? HashOf(bytes) : 0;
}

} // namespace

#if defined(_WIN32)

std::wstring LongWidePath(const std::string &path) {
  const int length =
      MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  if (length > 0)
    MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), &wide[0], length);
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0)
    return wide;
  std::wstring full(needed, L'\0');
  full.resize(GetFullPathNameW(wide.c_str(), needed, &full[0], nullptr));
  // A device (\\.\NUL) or a path that has its mark already is taken as it
  // is; a share's (\\server\share) takes the mark of a share.
  if (full.compare(0, 4, L"\\\\?\\") == 0 || full.compare(0, 4, L"\\\\.\\") == 0)
    return full;
  if (full.compare(0, 2, L"\\\\") == 0)
    return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

namespace {

// The path's file or folder, open for nothing but its attributes; none when
// nothing that may be opened is there.
HANDLE OpenForItsAttributes(const std::wstring &path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// What the platform says of the file or folder at the path, as the open
// handle has it; false when nothing that may be opened is there.
bool InformationOf(const std::wstring &path, BY_HANDLE_FILE_INFORMATION *info) {
  HANDLE file = OpenForItsAttributes(path);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  const bool known = GetFileInformationByHandle(file, info) != 0;
  CloseHandle(file);
  return known;
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION &info) {
  FileIdentity identity;
  identity.known = true;
  identity.volume = info.dwVolumeSerialNumber;
  identity.index =
      (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return identity;
}

} // namespace

FileStamp StampOfFile(const std::string &path, const FileStamp *unchanged) {
  FileStamp stamp;
  const std::wstring wide = LongWidePath(path);
  // Looked at by its name first: a pipe is not opened, which could wait.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
    return stamp;
  BY_HANDLE_FILE_INFORMATION info;
  if (!InformationOf(wide, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return stamp;
  stamp.onDisk = true;
  stamp.size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // The write time in 100 ns: the C library's stat gives whole seconds, in
  // which an editor may save twice.
  stamp.writeTime = (static_cast<unsigned long long>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                    info.ftLastWriteTime.dwLowDateTime;
  stamp.identity = IdentityOf(info);
  stamp.contents = unchanged && stamp.SameFileAndTime(*unchanged) ? unchanged->contents
                                                                  : ContentsOf(path, stamp);
  return stamp;
}

FileIdentity IdentityOfPath(const std::string &path) {
  BY_HANDLE_FILE_INFORMATION info;
  return InformationOf(LongWidePath(path), &info) ? IdentityOf(info) : FileIdentity();
}

#else

namespace {

FileIdentity IdentityOf(const Status &status) {
  FileIdentity identity;
  identity.known = true;
  identity.volume = static_cast<unsigned long long>(status.st_dev);
  identity.index = static_cast<unsigned long long>(status.st_ino);
  return identity;
}

} // namespace

FileStamp StampOfFile(const std::string &path, const FileStamp *unchanged) {
  FileStamp stamp;
  Status status;
  if (StatusOfPath(path, &status) != 0 || !S_ISREG(status.st_mode))
    return stamp;
  stamp.onDisk = true;
  stamp.size = static_cast<unsigned long long>(status.st_size);
  stamp.writeTime = static_cast<unsigned long long>(status.st_mtim.tv_sec) * 1000000000ull +
                    static_cast<unsigned long long>(status.st_mtim.tv_nsec);
  stamp.identity = IdentityOf(status);
  stamp.contents = unchanged && stamp.SameFileAndTime(*unchanged) ? unchanged->contents
                                                                  : ContentsOf(path, stamp);
  return stamp;
}

FileIdentity IdentityOfPath(const std::string &path) {
  Status status;
  return StatusOfPath(path, &status) == 0 ? IdentityOf(status) : FileIdentity();
}

#endif
