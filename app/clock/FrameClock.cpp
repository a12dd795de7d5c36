/*
 * Converts counter differences to seconds by a precomputed factor, which is finite only for a
 * frequency other than zero.
 */
#include "FrameClock.h"

float SecondsPerCount(int64_t frequency) {
  const float countsPerSecond = static_cast<float>(static_cast<double>(frequency));
  return 1.0f / countsPerSecond;
}

float FrameSeconds(int64_t previous, int64_t current, float secondsPerCount) {
  const int64_t counts = current - previous;
  return static_cast<float>(static_cast<double>(counts)) * secondsPerCount;
}
