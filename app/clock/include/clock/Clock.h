#pragma once

#include <cstdint>

// The program's one clock, the performance counter, and the frame clock's
// arithmetic on its counts, kept apart from the counter's reads so that its
// narrowing steps can be checked directly.

// 1 / frequency, computed in 32-bit floats from the frequency narrowed through
// a double.
float SecondsPerCount(int64_t frequency);

// (current - previous) as a 64-bit difference, narrowed through a double to a
// float, times the seconds per count.
float FrameSeconds(int64_t previous, int64_t current, float secondsPerCount);

// Now, in seconds, in double precision: the performance counter over its
// frequency (natively, the steady clock). A clock that only goes forward;
// where it starts does not matter. For the bounds of a material run and the
// watcher's settle times; the frame loop reads the counter itself.
double SecondsNow();
