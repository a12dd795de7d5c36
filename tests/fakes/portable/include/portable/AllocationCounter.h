#pragma once

#include <cstddef>

// Counts global operator new calls between Start and Stop.
namespace AllocationCounter {
void Start();
long Stop();
// From now on, operator new throws std::bad_alloc for more than this many
// bytes; 0 turns it off.
void FailLargerThan(std::size_t bytes);
} // namespace AllocationCounter
