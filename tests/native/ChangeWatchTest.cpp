#include "material/reload/ChangeWatch.h"
#include "tests/fakes/portable/AllocationCounter.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The settle time and the notice that the README promises: a save is taken
// once it has stayed the same for 0.1 s, and within a quarter of a second.
const double kSettle = 0.1;
const double kNoticedWithin = 0.25;

FileStamp Stamp(unsigned long long writeTime, unsigned long long size = 100) {
  FileStamp stamp;
  stamp.onDisk = true;
  stamp.size = size;
  stamp.writeTime = writeTime;
  return stamp;
}

const FileStamp kMissing;

// One look a step of the watcher's own interval, from `from` on, until the
// change is taken: the seconds at which it was, or -1.
double TakenAt(ChangeWatch *watch, const std::vector<std::pair<double, FileStamp>> &states,
               double until) {
  size_t next = 0;
  FileStamp now = states.front().second;
  for (int step = 0; step * kReloadLookSeconds <= until + 1e-9; ++step) {
    const double seconds = step * kReloadLookSeconds;
    while (next < states.size() && states[next].first <= seconds + 1e-9)
      now = states[next++].second;
    if (watch->Look(now, seconds))
      return seconds;
  }
  return -1;
}

TEST(ChangeWatchTest, AChangeIsTakenOnceItHasStayedTheSameForTheSettleTime) {
  ChangeWatch watch;
  watch.Reset(Stamp(1));
  EXPECT_FALSE(watch.Look(Stamp(1), 0.0));
  EXPECT_FALSE(watch.Look(Stamp(2), 1.0));
  // At the settle time and not a moment before.
  EXPECT_FALSE(watch.Look(Stamp(2), 1.0 + kSettle - 0.001));
  EXPECT_TRUE(watch.Look(Stamp(2), 1.0 + kSettle));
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
  EXPECT_FALSE(watch.Look(Stamp(3, 50), 0.08 + kSettle - 0.001));
  EXPECT_TRUE(watch.Look(Stamp(3, 50), 0.08 + kSettle));
}

TEST(ChangeWatchTest, AMissingFileIsWaitedForAndWhatComesBackIsTakenOnce) {
  ChangeWatch watch;
  watch.Reset(Stamp(1));
  EXPECT_FALSE(watch.Look(kMissing, 0.0));
  EXPECT_FALSE(watch.Look(kMissing, 10.0));
  EXPECT_FALSE(watch.Look(Stamp(2), 10.5));
  EXPECT_TRUE(watch.Look(Stamp(2), 10.5 + kSettle));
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

TEST_P(EditorSaveTest, IsTakenOnceWithinAQuarterOfASecondOfItsLastWrite) {
  ChangeWatch watch;
  watch.Reset(Stamp(1));
  const SaveCase &save = GetParam();
  const double taken = TakenAt(&watch, save.states, 5.0);
  ASSERT_GE(taken, save.lastWrite + kSettle - 1e-9);
  EXPECT_LE(taken, save.lastWrite + kNoticedWithin);
  EXPECT_EQ(TakenAt(&watch, {{0.0, save.states.back().second}}, 5.0), -1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Editors, EditorSaveTest,
    ::testing::Values(
        SaveCase{
            "TruncateAndWrite", {{0.0, Stamp(1)}, {0.02, Stamp(2, 0)}, {0.03, Stamp(3)}}, 0.03},
        SaveCase{"WriteATemporaryAndRename", {{0.0, Stamp(1)}, {0.01, Stamp(5, 120)}}, 0.01},
        SaveCase{"DeleteThenCreate",
                 {{0.0, Stamp(1)}, {0.01, kMissing}, {0.6, Stamp(7, 0)}, {0.62, Stamp(8)}},
                 0.62},
        SaveCase{"WrittenInPiecesSlowly",
                 {{0.0, Stamp(1)},
                  {0.01, Stamp(2, 10)},
                  {0.09, Stamp(3, 20)},
                  {0.17, Stamp(4, 30)},
                  {0.25, Stamp(5, 40)}},
                 0.25}),
    CaseName<SaveCase>);

TEST(ChangeWatchTest, ALookAllocatesNothing) {
  ChangeWatch watch;
  watch.Reset(Stamp(1));
  AllocationCounter::Start();
  for (int i = 0; i < 1000; ++i)
    watch.Look(Stamp(1 + i / 100), i * 0.01);
  EXPECT_EQ(AllocationCounter::Stop(), 0);
}

} // namespace
