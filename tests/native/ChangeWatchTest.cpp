#include "reload/ChangeWatch.h"
#include "portable/AllocationCounter.h"
#include "support/CaseName.h"
#include "support/Promised.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A save is taken once it has stayed the same for the settle time.
using promised::kSettleSeconds;

FileStamp Stamp(unsigned long long writeTime, unsigned long long size = 100) {
  FileStamp stamp;
  stamp.onDisk = true;
  stamp.size = size;
  stamp.writeTime = writeTime;
  return stamp;
}

const FileStamp kMissing;

// Looks as the watcher's thread makes them: at each change, as the platform
// tells of it, and when the watch says that a change is due, until the
// change is taken: the seconds at which it was, or -1.
double TakenAt(ChangeWatch *watch, const std::vector<std::pair<double, FileStamp>> &states) {
  for (size_t next = 0; next < states.size(); ++next) {
    const FileStamp &now = states[next].second;
    if (watch->Look(now, states[next].first))
      return states[next].first;
    const double until = next + 1 < states.size() ? states[next + 1].first : 1e9;
    for (double due = watch->DueAt(); due < until; due = watch->DueAt())
      if (watch->Look(now, due))
        return due;
  }
  return -1;
}

TEST(ChangeWatchTest, AChangeIsTakenOnceItHasStayedTheSameForTheSettleTime) {
  ChangeWatch watch;
  watch.Reset(Stamp(1));
  EXPECT_FALSE(watch.Look(Stamp(1), 0.0));
  EXPECT_FALSE(watch.Look(Stamp(2), 1.0));
  // At the settle time and not a moment before.
  EXPECT_FALSE(watch.Look(Stamp(2), 1.0 + kSettleSeconds - 0.001));
  EXPECT_TRUE(watch.Look(Stamp(2), 1.0 + kSettleSeconds));
  // Once: the same stamp again is what was taken.
  EXPECT_FALSE(watch.Look(Stamp(2), 5.0));
  EXPECT_FALSE(watch.Look(Stamp(2), 9.0));
}

TEST(ChangeWatchTest, EachNewStateStartsTheSettleTimeAgain) {
  ChangeWatch watch;
  watch.Reset(Stamp(1));
  // Truncated, then written: the write time moves on each time.
  EXPECT_FALSE(watch.Look(Stamp(2, 0), 0.0));
  EXPECT_FALSE(watch.Look(Stamp(3, 50), 0.08));
  EXPECT_FALSE(watch.Look(Stamp(3, 50), 0.08 + kSettleSeconds - 0.001));
  EXPECT_TRUE(watch.Look(Stamp(3, 50), 0.08 + kSettleSeconds));
}

TEST(ChangeWatchTest, AMissingFileIsWaitedForAndWhatComesBackIsTakenOnce) {
  ChangeWatch watch;
  watch.Reset(Stamp(1));
  EXPECT_FALSE(watch.Look(kMissing, 0.0));
  EXPECT_FALSE(watch.Look(kMissing, 10.0));
  EXPECT_FALSE(watch.Look(Stamp(2), 10.5));
  EXPECT_TRUE(watch.Look(Stamp(2), 10.5 + kSettleSeconds));
  EXPECT_FALSE(watch.Look(Stamp(2), 11.0));
}

TEST(ChangeWatchTest, AChangeUndoneBeforeItSettledIsNotTaken) {
  ChangeWatch watch;
  watch.Reset(Stamp(1));
  EXPECT_FALSE(watch.Look(Stamp(2), 0.0));
  EXPECT_FALSE(watch.Look(Stamp(1), 0.05));
  EXPECT_FALSE(watch.Look(Stamp(1), 1.0));
  // Reset forgets what was settling.
  EXPECT_FALSE(watch.Look(Stamp(3), 2.0));
  watch.Reset(Stamp(3));
  EXPECT_FALSE(watch.Look(Stamp(3), 3.0));
}

struct SaveCase {
  const char *name;
  std::vector<std::pair<double, FileStamp>> states; // from the save's first write
  double lastWrite;
};

class EditorSaveTest : public ::testing::TestWithParam<SaveCase> {};

// Each of the editors' shapes of a save, with its pauses as they were
// measured (docs/measurements.md): taken once, the settle time after its
// last write, never before.
TEST_P(EditorSaveTest, IsTakenOnceTheSettleTimeAfterItsLastWrite) {
  ChangeWatch watch;
  watch.Reset(Stamp(1));
  const SaveCase &save = GetParam();
  EXPECT_DOUBLE_EQ(TakenAt(&watch, save.states), save.lastWrite + kSettleSeconds);
  EXPECT_EQ(TakenAt(&watch, {{9.0, save.states.back().second}}), -1.0);
}

// 1 MiB in 16 pieces of 64 KiB, one each 10 ms, as a slow disk writes it.
std::vector<std::pair<double, FileStamp>> InPieces() {
  std::vector<std::pair<double, FileStamp>> states = {{0.0, Stamp(1)}};
  for (int piece = 1; piece <= 16; ++piece)
    states.push_back({0.01 * piece, Stamp(1 + piece, 65536ull * piece)});
  return states;
}

INSTANTIATE_TEST_SUITE_P(
    Editors, EditorSaveTest,
    ::testing::Values(
        SaveCase{"TruncateAndWriteInTwoParts",
                 {{0.0, Stamp(1)}, {0.02, Stamp(2, 0)}, {0.0201, Stamp(3, 40)}, {0.0202, Stamp(4)}},
                 0.0202},
        SaveCase{"WriteATemporaryAndRename", {{0.0, Stamp(1)}, {0.01, Stamp(5, 120)}}, 0.01},
        SaveCase{"DeleteThenCreate",
                 {{0.0, Stamp(1)}, {0.01, kMissing}, {0.6, Stamp(7, 0)}, {0.6005, Stamp(8)}},
                 0.6005},
        SaveCase{"WrittenInPiecesSlowly", InPieces(), 0.16}),
    CaseName<SaveCase>);

// A pause within a save that is longer than the settle time is two saves to
// the watch: each is taken.
TEST(ChangeWatchTest, APauseLongerThanTheSettleTimeIsTheEndOfASave) {
  ChangeWatch watch;
  watch.Reset(Stamp(1));
  EXPECT_DOUBLE_EQ(TakenAt(&watch, {{0.0, Stamp(2, 0)}}), kSettleSeconds);
  EXPECT_DOUBLE_EQ(TakenAt(&watch, {{0.1, Stamp(3)}}), 0.1 + kSettleSeconds);
}

TEST(ChangeWatchTest, ALookAllocatesNothing) {
  ChangeWatch watch;
  watch.Reset(Stamp(1));
  AllocationCounter::Start();
  for (int i = 0; i < 1000; ++i)
    watch.Look(Stamp(1 + i / 100), i * 0.01);
  EXPECT_EQ(AllocationCounter::Stop(), 0);
}

} // namespace

namespace {

struct FolderCase {
  const char *name;
  const char *path;
  const char *folder;
};

class FolderOfTest : public ::testing::TestWithParam<FolderCase> {};

// The folder that the platform is asked to tell of changes in, for each
// form of a path that a material or an #include may give.
TEST_P(FolderOfTest, IsWhatIsBeforeTheLastSlash) {
  EXPECT_EQ(FolderOf(GetParam().path), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FolderOfTest,
    ::testing::Values(FolderCase{"InAFolder", "data/Quad.ps.hlsl", "data"},
                      FolderCase{"OfBackslashes", "data\\lib\\tint.hlsl", "data\\lib"},
                      FolderCase{"Bare", "Quad.ps.hlsl", "."},
                      FolderCase{"Upwards", "data/lib/../tint.hlsl", "data/lib/.."},
                      FolderCase{"AtTheRoot", "/tint.hlsl", "/"},
                      FolderCase{"AtADrivesRoot", "C:\\tint.hlsl", "C:\\"},
                      FolderCase{"OnADrive", "C:tint.hlsl", "C:"},
                      FolderCase{"OfTheLongForm", "\\\\?\\C:\\data\\q.hlsl", "\\\\?\\C:\\data"}),
    CaseName<FolderCase>);

} // namespace
