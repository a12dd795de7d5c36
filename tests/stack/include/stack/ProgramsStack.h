#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstring>
#include <functional>

// The program's main thread's stack, from the build; the watcher's thread
// gets as much.
constexpr size_t kProgramsStackBytes = MYGAME_STACK_BYTES;

namespace ProgramsStackDetail {

struct Run {
  const std::function<void()> *work;
  size_t *used;
};

constexpr unsigned char kPattern = 0xA5;

__attribute__((noinline)) inline void *Start(void *argument) {
  const Run *run = static_cast<const Run *>(argument);
  if (run->used == nullptr) {
    (*run->work)();
    return nullptr;
  }
  pthread_attr_t attributes;
  pthread_getattr_np(pthread_self(), &attributes);
  void *base = nullptr;
  size_t size = 0;
  pthread_attr_getstack(&attributes, &base, &size);
  pthread_attr_destroy(&attributes);
  // From a little above the lowest address (the guard, and some room) up to
  // a little below this frame.
  unsigned char here = 0;
  unsigned char *low = static_cast<unsigned char *>(base) + 16384;
  unsigned char *high = &here - 4096;
  std::memset(low, kPattern, static_cast<size_t>(high - low));
  (*run->work)();
  unsigned char *deepest = low;
  while (deepest < high && *deepest == kPattern)
    ++deepest;
  *run->used = static_cast<size_t>(&here - deepest);
  return nullptr;
}

} // namespace ProgramsStackDetail

// Runs the work on a thread whose stack is as large as the program's, so
// that a recursion that would outrun the program's stack outruns this one
// (under AddressSanitizer, whose frames are larger, sooner) and is
// reported. With `used`, says how deep the work went: the stack below the
// thread's first frame is filled with a pattern before the work, and the
// deepest byte that no longer holds it marks the deepest it went (a fill
// that a fuzzer's every input would pay for, so only when asked). False
// when no such thread could be made.
inline bool OnTheProgramsStack(const std::function<void()> &work, size_t *used = nullptr) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kProgramsStackBytes);
  pthread_t thread;
  ProgramsStackDetail::Run run = {&work, used};
  const bool started = pthread_create(&thread, &attributes, ProgramsStackDetail::Start, &run) == 0;
  if (started)
    pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  return started;
}
