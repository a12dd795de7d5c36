// The table of Lua's short strings, held to its bound by its size: it
// doubles when it holds as many strings as places, and each doubling
// rehashes every string in one step, which at the memory cap took a step
// too long between two looks at the clock; so it grows to 2^17 places and no
// further (material/sandbox/lua/Lua.cmake). What the bound keeps short is a
// time, but what it bounds is the size, looked at here.

#include "SandboxFixture.h"
#include "support/CaseName.h"
#include "support/Promised.h"

#include <gtest/gtest.h>

#include <string>

extern "C" {
#include "lstate.h"
}

namespace {

using promised::kStringTablePlaces;

struct StringTable {
  int places = 0;
  lu_int32 strings = 0;
};

// The table reader of these runs: the string table as it is once the file
// has run and its table, which holds every string it made, is alive.
void ReadStringTable(lua_State *state, void *seen) {
  StringTable *table = static_cast<StringTable *>(seen);
  table->places = G(state)->strt.size;
  table->strings = G(state)->strt.nuse;
}

// The i-th of the short strings of four letters.
std::string FourLetters(int i) {
  std::string name(4, 'a');
  for (int at = 3; at >= 0; --at, i /= 26)
    name[at] = static_cast<char>('a' + i % 26);
  return name;
}

struct GrowthCase {
  const char *name;
  std::string (*material)();
};

class StringTableTest : public SandboxFixture, public ::testing::WithParamInterface<GrowthCase> {};

// More strings than the bound has places, made while the file is parsed
// (constants) and while it runs: the table has the bound's places, no more.
TEST_P(StringTableTest, GrowsToItsBoundAndNoFurther) {
  StringTable seen;
  const std::string why = RunMaterialText(state_, kPath, GetParam().material(), TestClock::Still,
                                          ReadStringTable, &seen);
  ASSERT_EQ(why, "");
  EXPECT_GT(seen.strings, static_cast<lu_int32>(kStringTablePlaces))
      << "the case does not reach it";
  EXPECT_EQ(seen.places, kStringTablePlaces);
}

INSTANTIATE_TEST_SUITE_P(Strings, StringTableTest,
                         ::testing::Values(GrowthCase{"WhileTheFileIsParsed",
                                                      [] {
                                                        std::string text = "return {";
                                                        for (int i = 0; i < 140000; ++i)
                                                          text += "\"" + FourLetters(i) + "\",";
                                                        return text + "}";
                                                      }},
                                           GrowthCase{"WhileTheFileRuns",
                                                      [] {
                                                        return std::string(
                                                            "local t = {} for i = 1, 200000 do "
                                                            "t[i] = 'x' .. i end return t");
                                                      }}),
                         CaseName<GrowthCase>);

} // namespace
