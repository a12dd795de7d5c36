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
// Calls of the C library's strcoll, which Lua must not use to order strings:
// through Wine's C runtime it is slow enough to hold a comparison of long
// strings for seconds.
extern int strcollCalls;
} // namespace FakeLua
