/*
 * Turns performance-counter readings into seconds: the frame loop takes the factor from
 * SecondsPerCount once and passes it to each FrameSeconds call, while SecondsNow queries counter
 * and frequency itself.
 */
#include "clock/Clock.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <chrono>
#endif

float SecondsPerCount(int64_t frequency) {
  const float countsPerSecond = static_cast<float>(static_cast<double>(frequency));
  return 1.0f / countsPerSecond;
}

float FrameSeconds(int64_t previous, int64_t current, float secondsPerCount) {
  // Subtracted as integers first, since a float's 24 significant bits would lose a short frame
  // between two large counts.
  const int64_t counts = current - previous;
  return static_cast<float>(static_cast<double>(counts)) * secondsPerCount;
}

double SecondsNow() {
#if defined(_WIN32)
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
#else
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
#endif
}
