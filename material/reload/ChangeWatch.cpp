#include "reload/ChangeWatch.h"

#include <algorithm>

void ChangeWatch::Reset(const FileStamp &loaded) {
  taken_ = loaded;
  seen_ = loaded;
  settling_ = false;
}

bool ChangeWatch::Look(const FileStamp &now, double seconds) {
  // Back to what was taken (a save undone, or a touch that came and went):
  // nothing to take.
  if (now == taken_) {
    settling_ = false;
    seen_ = now;
    return false;
  }
  // Every other state starts the settle time again, the missing file
  // included, so that a delete and create is taken once, after the create.
  if (!settling_ || !(now == seen_)) {
    seen_ = now;
    seenSince_ = seconds;
    settling_ = true;
    return false;
  }
  if (!now.onDisk || seconds < seenSince_ + kReloadSettleSeconds)
    return false;
  taken_ = now;
  settling_ = false;
  return true;
}

double ChangeWatch::DueAt() const {
  return settling_ && seen_.onDisk ? seenSince_ + kReloadSettleSeconds : kNever;
}

void WatchedFiles::Reset(const std::vector<StampedFile> &built) {
  files_.clear();
  for (const StampedFile &file : built) {
    files_.push_back({file.path, ChangeWatch(), file.stamp});
    files_.back().watch.Reset(file.stamp);
  }
}

bool WatchedFiles::Look(double seconds, bool told) {
  bool changed = false;
  for (Watched &file : files_) {
    file.seen = StampOfFile(file.path, told ? nullptr : &file.seen);
    changed = file.watch.Look(file.seen, seconds) || changed;
  }
  return changed;
}

double WatchedFiles::DueAt() const {
  double due = ChangeWatch::kNever;
  for (const Watched &file : files_)
    due = std::min(due, file.watch.DueAt());
  return due;
}

std::vector<std::string> WatchedFiles::Folders() const {
  std::vector<std::string> folders;
  for (const Watched &file : files_) {
    const std::string folder = FolderOf(file.path);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  return folders;
}

std::string FolderOf(const std::string &path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos)
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
  // A slash that starts the path, or follows a drive, is the root's.
  if (slash == 0 || (slash == 2 && path[1] == ':'))
    return path.substr(0, slash + 1);
  return path.substr(0, slash);
}
