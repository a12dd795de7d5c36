#pragma once

#include <pthread.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>

// Runs the work on a thread whose stack is as large as the program's main
// thread's, as the README gives it, so that a recursion that would outrun
// the program's stack outruns this one (under AddressSanitizer, whose frames
// are larger, sooner) and is reported. Says how much of the stack the work
// used: the stack below the thread's first frame is filled with a pattern
// before the work, and the deepest byte that no longer holds it marks the
// deepest the work went.
constexpr size_t kPromisedStackBytes = size_t{2} * 1024 * 1024;

namespace StackDetail {
struct Work {
  const std::function<void()> *work;
  size_t used;
};

constexpr unsigned char kPattern = 0xA5;

__attribute__((noinline)) void *Run(void *argument) {
  Work *work = static_cast<Work *>(argument);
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
  (*work->work)();
  unsigned char *deepest = low;
  while (deepest < high && *deepest == kPattern)
    ++deepest;
  work->used = static_cast<size_t>(&here - deepest);
  return nullptr;
}
} // namespace StackDetail

inline size_t OnTheProgramsStack(const std::function<void()> &work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kPromisedStackBytes);
  pthread_t thread;
  StackDetail::Work run = {&work, 0};
  if (pthread_create(&thread, &attributes, StackDetail::Run, &run) != 0)
    throw std::runtime_error("no thread with the program's stack");
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  return run.used;
}
