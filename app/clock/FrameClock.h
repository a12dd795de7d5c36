#pragma once

#include <cstdint>

// The frame clock's arithmetic, kept apart from the counter reads so that its
// narrowing steps can be checked directly.

// 1 / frequency, computed in 32-bit floats from the frequency narrowed through
// a double.
float SecondsPerCount(int64_t frequency);

// (current - previous) as a 64-bit difference, narrowed through a double to a
// float, times the seconds per count.
float FrameSeconds(int64_t previous, int64_t current, float secondsPerCount);
