#pragma once

#include "material/files/FileOnDisk.h"

#include <string>
#include <vector>

// When a watched file's change is taken. Editors save in many ways: truncate
// and write, write a temporary and rename it over, delete and create. Each
// passes through states that are not the saved file (empty, half written,
// missing), so a change is taken only once the file is on disk and has
// stayed the same for the settle time, and only once for each save.

// Seconds between two looks at the watched files.
constexpr double kReloadLookSeconds = 0.05;
// Seconds that a changed file must stay the same before its change is taken.
// A look every kReloadLookSeconds then takes a save within a quarter of a
// second of its last write.
constexpr double kReloadSettleSeconds = 0.1;

class ChangeWatch {
public:
  // Starts again from the stamp of what was just loaded.
  void Reset(const FileStamp &loaded);

  // Looks at the file's stamp, seen at `seconds` (a clock that only goes
  // forward). True once a change is taken: the file is on disk, differs from
  // what was last taken or loaded and has stayed as it is for at least the
  // settle time. A file that is not on disk is waited for, never taken.
  // Allocates nothing.
  bool Look(const FileStamp &now, double seconds);

private:
  FileStamp taken_;
  FileStamp seen_;
  double seenSince_ = 0.0;
  bool settling_ = false;
};

// The files that one thing was built from (a shader stage: its source and
// every file that it included), watched together: a change taken in any of
// them is a change of the thing.
class WatchedFiles {
public:
  // Starts again from what was just built: each file, with its stamp from
  // just before it was read.
  void Reset(const std::vector<StampedFile> &built);

  // Looks at each file's stamp at `seconds`, every one of them each time;
  // true when a change to any of them was taken. Allocates nothing.
  bool Look(double seconds);

private:
  struct Watched {
    std::string path;
    ChangeWatch watch;
  };
  std::vector<Watched> files_;
};
