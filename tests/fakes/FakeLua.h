#pragma once

#include <gtest/gtest.h>

namespace FakeLua {
extern bool failNewState;
extern int newStateCalls;
} // namespace FakeLua
