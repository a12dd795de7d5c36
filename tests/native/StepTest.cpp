/*
 * Checks the step's arithmetic by tables of cases: key states go through IsKeyHeld and
 * DirectionOf, and Advance adds direction times seconds to a position. Floats are compared
 * exactly, which holds because the cases use values that binary floats represent without rounding.
 */
#include "step/Step.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

namespace {

// As an int 0x8000 is 32768, past the top of a 16-bit short; the cast leaves the high bit alone
// set, which reads as -32768, so a check for a state above zero would miss it.
const short kDown = static_cast<short>(0x8000);
const short kPressedSinceTheLastQuery = 0x0001;

struct KeyCase {
  const char *name;
  short state;
  bool held;
};

class KeyStateTest : public ::testing::TestWithParam<KeyCase> {};

// 0x0002 counts as held and 0x0001 does not, so a check of the high bit alone would fail here.
TEST_P(KeyStateTest, IsHeldByAnyBitButTheLowest) {
  EXPECT_EQ(IsKeyHeld(GetParam().state), GetParam().held);
}

INSTANTIATE_TEST_SUITE_P(
    States, KeyStateTest,
    ::testing::Values(KeyCase{"Up", 0, false},
                      KeyCase{"OnlyPressedSinceTheLastQuery", kPressedSinceTheLastQuery, false},
                      KeyCase{"Down", kDown, true},
                      KeyCase{"DownAndPressed", static_cast<short>(0x8001), true},
                      KeyCase{"TheSecondBitAlone", 0x0002, true}),
    CaseName<KeyCase>);

struct DirectionCase {
  const char *name;
  short left, right, up, down;
  // Up is +1 in y, and two axes at once are not scaled down: right and up give (1, 1).
  float x, y;
};

class DirectionTest : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(DirectionTest, ComesFromTheArrowKeys) {
  const DirectionCase &c = GetParam();
  const Direction direction = DirectionOf(c.left, c.right, c.up, c.down);
  EXPECT_EQ(direction.x, c.x);
  EXPECT_EQ(direction.y, c.y);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DirectionTest,
    ::testing::Values(DirectionCase{"None", 0, 0, 0, 0, 0.0f, 0.0f},
                      DirectionCase{"Left", kDown, 0, 0, 0, -1.0f, 0.0f},
                      DirectionCase{"Right", 0, kDown, 0, 0, 1.0f, 0.0f},
                      DirectionCase{"Up", 0, 0, kDown, 0, 0.0f, 1.0f},
                      DirectionCase{"Down", 0, 0, 0, kDown, 0.0f, -1.0f},
                      DirectionCase{"RightWinsOverLeft", kDown, kDown, 0, 0, 1.0f, 0.0f},
                      DirectionCase{"DownWinsOverUp", 0, 0, kDown, kDown, 0.0f, -1.0f},
                      DirectionCase{"RightAndUpAtOnce", 0, kDown, kDown, 0, 1.0f, 1.0f},
                      DirectionCase{"APressReportedAloneIsNoMove", kPressedSinceTheLastQuery,
                                    kPressedSinceTheLastQuery, kPressedSinceTheLastQuery,
                                    kPressedSinceTheLastQuery, 0.0f, 0.0f}),
    CaseName<DirectionCase>);

// For the second case: 0.25 + -1 * 0.5 = -0.25.
TEST(AdvanceTest, MovesOneUnitASecondInFloats) {
  EXPECT_EQ(Advance(0.25f, 1.0f, 0.5f), 0.75f);
  EXPECT_EQ(Advance(0.25f, -1.0f, 0.5f), -0.25f);
  EXPECT_EQ(Advance(3.0f, 0.0f, 100.0f), 3.0f);
  // No limit: a long frame moves the whole time at once.
  EXPECT_EQ(Advance(1000.0f, 1.0f, 2.0f), 1002.0f);
}

} // namespace
