#pragma once

// Counts global operator new calls between Start and Stop.
namespace AllocationCounter {
void Start();
long Stop();
} // namespace AllocationCounter
