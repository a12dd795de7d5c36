// The program's own cost per frame: Movement::Update and Graphics::Render on
// the test doubles, with the material loaded from data/ by the real Lua. Run
// from the repository root.
#include "fakes/CallLog.h"
#include "fakes/FakeWin32.h"
#include "graphics/Graphics.h"
#include "movement/Movement.h"
#include "portable/AllocationCounter.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// Times five runs of a million update-and-render pairs and prints the median, minimum and maximum
// nanoseconds per frame, with the allocations summed over the runs.
int main() {
  // The high bit of a key state means the key is down, so the right arrow reads as held.
  FakeWin32::state.keyStates = {{VK_RIGHT, static_cast<SHORT>(0x8000)}};
  if (!Graphics::Initialize(FakeWin32::MainWindow()) || !FakeWin32::state.messageBoxes.empty()) {
    std::printf("the renderer did not start on the doubles\n");
    return 1;
  }
  CallLog::SetRecording(false);
  const int frames = 1000000;
  const int runs = 5;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::vector<double> nanoseconds;
  long allocations = 0;
  for (int run = 0; run < runs; ++run) {
    LARGE_INTEGER start, end;
    // Counting starts before the clock and stops after it, which keeps the counter's own calls out
    // of the timed span.
    AllocationCounter::Start();
    QueryPerformanceCounter(&start);
    for (int frame = 0; frame < frames; ++frame) {
      Movement::Update(1e-6f);
      Graphics::Render();
    }
    QueryPerformanceCounter(&end);
    allocations += AllocationCounter::Stop();
    // At 10 MHz, 2,000,000 ticks make 2e8 ns, or 200 ns per frame. The vector grows after Stop, so
    // its allocations aren't counted.
    nanoseconds.push_back(static_cast<double>(end.QuadPart - start.QuadPart) * 1e9 /
                          static_cast<double>(frequency.QuadPart) / frames);
  }
  // Sorting puts the median at index 5 / 2 = 2; an even run count would give the upper middle
  // value.
  std::sort(nanoseconds.begin(), nanoseconds.end());
  std::printf("frame_cost_ns median=%.1f min=%.1f max=%.1f runs=%d frames_per_run=%d "
              "allocations=%ld\n",
              nanoseconds[runs / 2], nanoseconds.front(), nanoseconds.back(), runs, frames,
              allocations);
  Graphics::ShutDown();
  return 0;
}
