#include "material/reload/ChangeWatch.h"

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

void WatchedFiles::Reset(const std::vector<StampedFile> &built) {
  files_.clear();
  for (const StampedFile &file : built) {
    files_.push_back({file.path, ChangeWatch()});
    files_.back().watch.Reset(file.stamp);
  }
}

bool WatchedFiles::Look(double seconds) {
  bool changed = false;
  for (Watched &file : files_)
    changed = file.watch.Look(StampOfFile(file.path.c_str()), seconds) || changed;
  return changed;
}
