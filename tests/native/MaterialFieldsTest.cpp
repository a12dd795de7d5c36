#include "fields/MaterialFields.h"
#include "SandboxFixture.h"
#include "support/CaseName.h"

#include <cstdint>
#include <vector>

namespace {

// What the table readers take from a material table.
using MaterialFieldsTest = SandboxFixture;

std::vector<int> Color(const MaterialFields &fields) {
  return {fields.color[0], fields.color[1], fields.color[2]};
}

struct ColorCase {
  const char *name;
  const char *colorLine;
  std::vector<int> expected;
};

class ColorRulesTest : public SandboxFixture, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(ColorRulesTest, EachEntryBecomesAnInteger) {
  UseMaterialText(MaterialWith(GetParam().colorLine));

  ASSERT_EQ(Run(), "");

  EXPECT_TRUE(fields_.hasColor);
  EXPECT_EQ(Color(fields_), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ColorRulesTest,
    ::testing::Values(
        // Rounding, not truncation: 127.5 and 1.5 go up, -1.5 goes down.
        ColorCase{"Halves", "color = { 127.5, 1.5, -1.5 }", {128, 2, -2}},
        ColorCase{"HalvesToEven", "color = { 128.5, 2.5, 3.5 }", {128, 2, 4}},
        ColorCase{"ConvertibleStrings", "color = { '64', ' 0x10 ', '1e1' }", {64, 16, 10}},
        ColorCase{"OtherTypesGiveZero", "color = { true, {}, 'red' }", {0, 0, 0}},
        ColorCase{"NotClamped", "color = { 300, -5 }", {300, -5, 255}},
        ColorCase{"OneEntry", "color = { 0 }", {0, 255, 255}},
        ColorCase{"EmptyTable", "color = {}", {255, 255, 255}},
        ColorCase{"OnlyTheFirstThree", "color = { 1, 2, 3, 4, 5, 6, 7 }", {1, 2, 3}},
        ColorCase{"NaNAndInfinities", "color = { 0/0, 1/0, -1/0 }", {0, INT32_MAX, INT32_MIN}},
        ColorCase{"BeyondThe32BitRange",
                  "color = { 1e300, -1e300, 2^31 - 0.75 }",
                  {INT32_MAX, INT32_MIN, INT32_MAX}},
        ColorCase{"Computed",
                  "color = { 17 * 3, 2 ^ 8 - 1, (function() return 7 end)() }",
                  {51, 255, 7}}),
    CaseName<ColorCase>);

TEST_F(MaterialFieldsTest, WithoutAColorNoneIsGiven) {
  UseMaterialText(MaterialWith(""));

  ASSERT_EQ(Run(), "");

  EXPECT_FALSE(fields_.hasColor);
  EXPECT_EQ(Color(fields_), (std::vector<int>{255, 255, 255}));
}

TEST_F(MaterialFieldsTest, TheNamedPathsAreReadAndOtherKeysIgnored) {
  UseMaterialText("return { vs_path = 'shaders/v.hlsl', ps_path = 'shaders/p.hlsl', other = 1 }");

  ASSERT_EQ(Run(), "");

  EXPECT_TRUE(fields_.hasVertexShaderPath);
  EXPECT_EQ(fields_.vertexShaderPath, "shaders/v.hlsl");
  EXPECT_TRUE(fields_.hasFragmentShaderPath);
  EXPECT_EQ(fields_.fragmentShaderPath, "shaders/p.hlsl");
}

TEST_F(MaterialFieldsTest, ANumberPathIsTakenAsItsText) {
  UseMaterialText("return { vs_path = 5, ps_path = 2.5 }");

  // The run collects everything once it is over, and the freed memory is
  // overwritten: a path that pointed into Lua would no longer read so.
  ASSERT_EQ(Run(), "");

  EXPECT_EQ(fields_.vertexShaderPath, "5");
  EXPECT_EQ(fields_.fragmentShaderPath, "2.5");
}

TEST_F(MaterialFieldsTest, APathIsCopiedWholeWithAZeroByteInIt) {
  // As a C string it would end at the zero, and name another file.
  UseMaterialText("return { vs_path = 'data/q.vs.hlsl', ps_path = 'data/q.ps.hlsl\\0anything' }");

  ASSERT_EQ(Run(), "");

  EXPECT_EQ(fields_.fragmentShaderPath, std::string("data/q.ps.hlsl\0anything", 23));
}

struct PathCase {
  const char *name;
  const char *material;
  bool vertex, fragment;
};

class PathFieldTest : public SandboxFixture, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathFieldTest, IsTextOnlyWhereTheTableGivesText) {
  UseMaterialText(GetParam().material);

  ASSERT_EQ(Run(), "");

  EXPECT_EQ(fields_.hasVertexShaderPath, GetParam().vertex);
  EXPECT_EQ(fields_.hasFragmentShaderPath, GetParam().fragment);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathFieldTest,
    ::testing::Values(
        PathCase{"VertexMissing", "return { ps_path = 'p' }", false, true},
        PathCase{"FragmentIsATable", "return { vs_path = 'v', ps_path = {} }", true, false},
        PathCase{"VertexIsABoolean", "return { vs_path = true, ps_path = 'p' }", false, true},
        PathCase{"Neither", "return {}", false, false}),
    CaseName<PathCase>);

TEST_F(MaterialFieldsTest, TheLastOfSeveralReturnedValuesIsTheMaterialAndNoneStaysBehind) {
  UseMaterialText("local big = {} for i = 1, 1000 do big[i] = i end\n"
                  "return 7, big, { vs_path = 'a.hlsl', ps_path = 'b.hlsl' }");
  lua_pushinteger(state_, 1);
  const int stackBefore = lua_gettop(state_);

  ASSERT_EQ(Run(), "");

  EXPECT_EQ(fields_.vertexShaderPath, "a.hlsl");
  EXPECT_EQ(fields_.fragmentShaderPath, "b.hlsl");
  // The state lives for the process: what a file returned must not stay on
  // its stack, out of the collector's reach.
  EXPECT_EQ(lua_gettop(state_), stackBefore);
}

TEST_F(MaterialFieldsTest, ManyReturnedValuesBeforeTheTableAreRead) {
  // More than the C frame has room for: the table is still found last.
  std::string values;
  for (int i = 0; i < 200; ++i)
    values += std::to_string(i) + ", ";
  UseMaterialText("return " + values + "{ vs_path = 'v', ps_path = 'p' }");

  ASSERT_EQ(Run(), "");

  EXPECT_EQ(fields_.vertexShaderPath, "v");
}

TEST_F(MaterialFieldsTest, TablesThatGrowKeepEveryKeyInItsPlace) {
  // Indices put in from the top land in the hash part and move to the array
  // part as the table grows; keys that are no index stay in the hash part.
  // A key lost or misplaced in a rebuild is nil to arithmetic, an error; a
  // value moved to another key changes the sum.
  UseMaterialText("local t = {}\n"
                  "for i = 300, 1, -1 do t[i] = i end\n"
                  "for i = 1, 300 do t[i + 0.5] = -i; t['k' .. i] = i; t[-i] = i end\n"
                  "local sum = 0\n"
                  "for i = 1, 300 do sum = sum + t[i] - t[i + 0.5] + t['k' .. i] + t[-i] end\n"
                  "return { vs_path = 'v', ps_path = 'p', color = { sum - 180600, #t, 0 } }");

  ASSERT_EQ(Run(), "");

  EXPECT_EQ(Color(fields_), (std::vector<int>{0, 300, 0}));
}

TEST(RoundColorComponentTest, RoundsHalvesToEvenAndSaturates) {
  EXPECT_EQ(RoundColorComponent(0.5), 0);
  EXPECT_EQ(RoundColorComponent(-0.5), 0);
  EXPECT_EQ(RoundColorComponent(0.5000001), 1);
  EXPECT_EQ(RoundColorComponent(-2.5), -2);
  EXPECT_EQ(RoundColorComponent(2147483646.5), 2147483646);
  EXPECT_EQ(RoundColorComponent(2147483647.5), INT32_MAX);
  EXPECT_EQ(RoundColorComponent(-2147483648.5), INT32_MIN);
  EXPECT_EQ(RoundColorComponent(-2147483647.5), -2147483648);
}

} // namespace
