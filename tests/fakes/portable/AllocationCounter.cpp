/*
 * Replaces global operator new and delete with malloc and free, so that allocations through these
 * forms reach one function that counts them and can refuse large ones.
 */
#include "portable/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
// Constant initializers set these before any static constructor can call operator new.
bool s_counting = false;
long s_count = 0;
std::size_t s_failLargerThan = 0;

void *Allocate(std::size_t size) {
  if (s_counting)
    ++s_count;
  // With a limit of 100, 100 bytes pass and 101 throw; a refused call is already counted.
  if (s_failLargerThan != 0 && size > s_failLargerThan)
    throw std::bad_alloc();
  // malloc(0) may return null, which would pass for exhaustion here.
  if (void *memory = std::malloc(size ? size : 1))
    return memory;
  throw std::bad_alloc();
}
} // namespace

namespace AllocationCounter {
void Start() {
  s_count = 0;
  s_counting = true;
}
long Stop() {
  s_counting = false;
  return s_count;
}
void FailLargerThan(std::size_t bytes) {
  s_failLargerThan = bytes;
}
} // namespace AllocationCounter

void *operator new(std::size_t size) {
  return Allocate(size);
}
void *operator new[](std::size_t size) {
  return Allocate(size);
}
// An exception leaving a noexcept function would end the process, so it becomes null.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void *memory) noexcept {
  std::free(memory);
}
void operator delete[](void *memory) noexcept {
  std::free(memory);
}
void operator delete(void *memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void *memory, std::size_t) noexcept {
  std::free(memory);
}
