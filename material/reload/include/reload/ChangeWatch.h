#pragma once

#include "files/FileOnDisk.h"

#include <string>
#include <vector>

// When a watched file's change is taken. These are the decisions alone;
// material/Reload.cpp does the looking.
//
// Editors save in many ways: truncate and write, write a temporary file and
// rename it, delete and create, write a large file in pieces. Each passes
// through states that are not the saved file (empty, half written,
// missing). So a change is taken only once the file is on disk and has
// stayed the same for the settle time, and only once for each save.

// Seconds that a changed file must stay the same before its change is
// taken. Longer than any pause within a single editor save, as measured
// (docs/measurements.md), so no half-written file is taken and no save is
// taken twice.
constexpr double kReloadSettleSeconds = 0.03;
// Seconds between two looks when nothing tells of a change: what the
// platform does not tell of (a folder past what one wait holds, a network
// share, a folder that is itself replaced) is found so.
constexpr double kReloadLookSeconds = 0.25;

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

  // When the change that is settling is to be taken, if the file stays as it
  // was last seen; kNever when none is (a missing file is waited for).
  double DueAt() const;
  static constexpr double kNever = 1e300;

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

  // Looks at every file's stamp at `seconds`. True when a change to any of
  // them was taken. `told` says the platform reported a write in their
  // folders since the last look, or cannot report writes in some of them.
  // Only then are the files' bytes read again, to catch a file replaced by
  // one of the same size and write time.
  bool Look(double seconds, bool told);

  // The earliest time at which a change of one of them is due.
  double DueAt() const;
  // The folders that hold the files, each once, in the order of the files.
  std::vector<std::string> Folders() const;

private:
  struct Watched {
    std::string path;
    ChangeWatch watch;
    FileStamp seen;
  };
  std::vector<Watched> files_;
};

// The folder that holds a file, by its path as it is written: what is before
// its last slash of either kind ("data" of "data/a.hlsl", "/" of "/a.hlsl",
// "C:" of "C:a.hlsl"), or the working folder, ".", for a bare name.
std::string FolderOf(const std::string &path);
