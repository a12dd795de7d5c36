#pragma once

#include <gtest/gtest.h>

#include <cstddef>

namespace FakeLua {
extern bool failNewState;
extern int newStateCalls;
// What the states made here hold, and the most they have held, in bytes, as
// their allocator sees it.
extern size_t heldBytes;
extern size_t peakHeldBytes;
} // namespace FakeLua
