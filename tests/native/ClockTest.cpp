#include "clock/Clock.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameClockTest, NarrowsEachStepThroughADoubleToAFloat) {
  // 16777217 is the first integer that a float cannot hold: narrowed, the
  // frequency becomes 2^24. A difference of 2^25 + 3 narrows to 2^25 + 4, so
  // the frame time is 2 + 2^-22, where double arithmetic would give
  // 2.00000006, which narrows to exactly 2.
  const float secondsPerCount = SecondsPerCount(16777217);
  EXPECT_EQ(secondsPerCount, 1.0f / 16777216.0f);
  EXPECT_EQ(FrameSeconds(100, 100 + 33554435, secondsPerCount), 2.0f + 1.0f / 4194304.0f);
  EXPECT_EQ(FrameSeconds(5, 5, secondsPerCount), 0.0f);
}

TEST(FrameClockTest, TheDifferenceIsTakenIn64BitsBeforeItIsNarrowed) {
  // Samples past 2^53, one count apart: as doubles they would be equal.
  const int64_t late = (int64_t{1} << 60) + 1;
  EXPECT_EQ(FrameSeconds(late, late + 1, 1.0f), 1.0f);
  // A counter read back from before the previous sample gives a negative time.
  EXPECT_EQ(FrameSeconds(10, 8, 0.5f), -1.0f);
}

} // namespace
