#include "CaseName.h"
#include "MaterialFixture.h"
#include "material/MaterialState.h"
#include "material/fields/MaterialFields.h"
#include "tests/chunks/Chunk.h"
#include "tests/fakes/AllocationCounter.h"
#include "tests/fakes/FakeLua.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// The bounds of a material run as the README promises them.
const size_t kMiB = size_t{1024} * 1024;
const size_t kPromisedFileBytes = 1 * kMiB;
const size_t kPromisedMemory = 64 * kMiB;
const double kPromisedSeconds = 2.0;
const char kPromisedInstructions[] = "10 million";

const char kLuaErrorPrefix[] = "Failed to read the material file data/DefaultMaterial.mat.lua:\n";

// What a material file gives, and how it is read.
using MaterialTest = MaterialFixture;
// The bounds of a material run.
using MaterialBoundsTest = MaterialFixture;

struct ColorCase {
  const char *name;
  const char *colorLine;
  int expected[3];
};

class ColorRulesTest : public MaterialFixture, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(ColorRulesTest, ReachesTheFragmentShaderDividedBy255) {
  WriteMaterial(MaterialWith(GetParam().colorLine));

  ASSERT_TRUE(Graphics::Initialize(Window()));

  FakeD3D::ConstantTable *constants = Constants("ps_3_0");
  ASSERT_NE(constants, nullptr);
  const int *expected = GetParam().expected;
  EXPECT_EQ(constants->floats["g_colorModifier"],
            (std::vector<float>{static_cast<float>(expected[0]) / 255.0f,
                                static_cast<float>(expected[1]) / 255.0f,
                                static_cast<float>(expected[2]) / 255.0f}));
  EXPECT_EQ(constants->setDefaultsCalls, 0);
  EXPECT_TRUE(FakeWin32::state.messageBoxes.empty());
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

TEST_F(MaterialTest, ColorValuesAreDividedBy255InSinglePrecision) {
  // 16777219 is no float: as one, 16777220, which divided in single
  // precision gives 65793.0234375; divided in double precision and then
  // narrowed, it would give 65793.015625.
  WriteMaterial(MaterialWith("color = { 16777219, 51, 510 }"));
  ASSERT_TRUE(Graphics::Initialize(Window()));
  EXPECT_EQ(Constants("ps_3_0")->floats["g_colorModifier"],
            (std::vector<float>{65793.0234375f, 0.2f, 2.0f}));
}

TEST_F(MaterialTest, WithoutAColorTheFragmentShaderTakesItsDeclaredDefaults) {
  WriteMaterial(MaterialWith(""));

  ASSERT_TRUE(Graphics::Initialize(Window()));

  FakeD3D::ConstantTable *constants = Constants("ps_3_0");
  ASSERT_NE(constants, nullptr);
  EXPECT_EQ(constants->setDefaultsCalls, 1);
  EXPECT_EQ(constants->floats.count("g_colorModifier"), 0u);
  EXPECT_EQ(CallLog::Matching("SetDefaults(constants(ps_3_0), device)").size(), 1u);
}

TEST_F(MaterialTest, BuildsTheFragmentShaderFirstFromTheNamedFilesIntoTheMaterial) {
  WriteMaterial("return { vs_path = 'shaders/v.hlsl', ps_path = 'shaders/p.hlsl', other = 1 }");

  ASSERT_TRUE(Graphics::Initialize(Window()));

  EXPECT_EQ(CallLog::Matching("D3DXCompileShaderFromFileA"),
            (std::vector<std::string>{"D3DXCompileShaderFromFileA(shaders/p.hlsl, ps_3_0)",
                                      "D3DXCompileShaderFromFileA(shaders/v.hlsl, vs_3_0)"}));
  EXPECT_EQ(FakeD3D::Label(s_material->fragmentShader), "fragmentShader");
  EXPECT_EQ(FakeD3D::Label(s_material->vertexShader), "vertexShader");
  EXPECT_TRUE(FakeWin32::state.messageBoxes.empty());
}

TEST_F(MaterialTest, ANumberPathIsTakenAsItsText) {
  WriteMaterial("return { vs_path = 5, ps_path = 2.5 }");
  // A full collection as each compile begins: a text converted from a number
  // is held by nothing in the state, and the freed memory is overwritten, so
  // a path that still pointed into Lua would no longer read as its number.
  FakeD3D::state.beforeCompile = [] { lua_gc(s_luaState, LUA_GCCOLLECT, 0); };

  ASSERT_TRUE(Graphics::Initialize(Window()));

  EXPECT_EQ(CompiledPaths("vs_3_0"), std::vector<std::string>{"5"});
  EXPECT_EQ(CompiledPaths("ps_3_0"), std::vector<std::string>{"2.5"});
}

TEST_F(MaterialTest, TheLastOfSeveralReturnedValuesIsTheMaterialAndNoneStaysBehind) {
  WriteMaterial("local big = {} for i = 1, 1000 do big[i] = i end\n"
                "return 7, big, { vs_path = 'a.hlsl', ps_path = 'b.hlsl' }");
  const int stackBefore = s_luaState ? lua_gettop(s_luaState) : 0;
  ASSERT_TRUE(Graphics::Initialize(Window()));
  EXPECT_EQ(CompiledPaths("vs_3_0"), std::vector<std::string>{"a.hlsl"});
  EXPECT_EQ(CompiledPaths("ps_3_0"), std::vector<std::string>{"b.hlsl"});
  // The state lives for the process: what a file returned must not stay on
  // its stack, out of the collector's reach.
  EXPECT_EQ(lua_gettop(s_luaState), stackBefore);
}

struct StartCase {
  const char *name;
  const char *start;
};

class SkippedStartTest : public MaterialFixture, public ::testing::WithParamInterface<StartCase> {};

TEST_P(SkippedStartTest, IsSkippedAsLuaSkipsIt) {
  WriteMaterial(GetParam().start + MaterialWith("color = { 1, 2, 3 }"));

  ASSERT_TRUE(Graphics::Initialize(Window()));

  EXPECT_TRUE(FakeWin32::state.messageBoxes.empty());
  EXPECT_EQ(CompiledPaths("vs_3_0"), std::vector<std::string>{"data/q.vs.hlsl"});
}

INSTANTIATE_TEST_SUITE_P(Starts, SkippedStartTest,
                         ::testing::Values(
                             // Notepad saves UTF-8 with a byte order mark.
                             StartCase{"AByteOrderMark", "\xEF\xBB\xBF"},
                             StartCase{"AFirstLineOfHash", "#!/usr/bin/lua\n"},
                             StartCase{"AByteOrderMarkThenAFirstLineOfHash",
                                       "\xEF\xBB\xBF# a comment\n"}),
                         CaseName<StartCase>);

TEST_F(MaterialTest, ASkippedFirstLineStillCountsInLineNumbers) {
  WriteMaterial("#!/usr/bin/lua\nlocal t = nil\nreturn t.x");

  EXPECT_TRUE(Graphics::Initialize(Window()));

  // The error is on the file's third line.
  EXPECT_NE(OnlyMaterialBox().find("data/DefaultMaterial.mat.lua:3: attempt to index local 't'"),
            std::string::npos);
}

TEST_F(MaterialTest, AFirstLineOfHashBeforeAPrecompiledChunkIsSkippedAsLuaSkipsIt) {
  // luaL_loadfile drops the line and its break when a chunk follows.
  WriteMaterial("#!/usr/bin/lua\n" + Dumped("return { vs_path = 'pre.vs', ps_path = 'pre.ps' }"));

  ASSERT_TRUE(Graphics::Initialize(Window()));

  EXPECT_TRUE(FakeWin32::state.messageBoxes.empty());
  EXPECT_EQ(CompiledPaths("vs_3_0"), std::vector<std::string>{"pre.vs"});
}

TEST_F(MaterialTest, TablesThatGrowKeepEveryKeyInItsPlace) {
  // Indices put in from the top land in the hash part and move to the array
  // part as the table grows; keys that are no index stay in the hash part.
  // A key lost or misplaced in a rebuild is nil to arithmetic, an error; a
  // value moved to another key changes the sum.
  WriteMaterial("local t = {}\n"
                "for i = 300, 1, -1 do t[i] = i end\n"
                "for i = 1, 300 do t[i + 0.5] = -i; t['k' .. i] = i; t[-i] = i end\n"
                "local sum = 0\n"
                "for i = 1, 300 do sum = sum + t[i] - t[i + 0.5] + t['k' .. i] + t[-i] end\n"
                "return { vs_path = 'v', ps_path = 'p', color = { sum - 180600, #t, 0 } }");

  ASSERT_TRUE(Graphics::Initialize(Window()));

  EXPECT_TRUE(FakeWin32::state.messageBoxes.empty()) << FakeWin32::state.messageBoxes[0].text;
  EXPECT_EQ(Constants("ps_3_0")->floats["g_colorModifier"],
            (std::vector<float>{0.0f, 300.0f / 255.0f, 0.0f}));
}

TEST_F(MaterialTest, ManyReturnedValuesBeforeTheTableAreRead) {
  // More than the C frame has room for: the table is still found last.
  std::string values;
  for (int i = 0; i < 200; ++i)
    values += std::to_string(i) + ", ";
  WriteMaterial("return " + values + "{ vs_path = 'v', ps_path = 'p' }");

  ASSERT_TRUE(Graphics::Initialize(Window()));

  EXPECT_TRUE(FakeWin32::state.messageBoxes.empty());
  EXPECT_EQ(CompiledPaths("vs_3_0"), std::vector<std::string>{"v"});
}

TEST_F(MaterialBoundsTest, ASyntaxErrorQuotingATokenAsLongAsTheFileKeepsItsLine) {
  // A malformed number of 300,000 letters: Lua's message quotes it whole,
  // past the cap on strings made while the file runs.
  WriteMaterial("local x = 1\nlocal y = 1" + std::string(300000, 'a') + "\n" + MaterialWith(""));

  EXPECT_TRUE(Graphics::Initialize(Window()));

  const std::string text = OnlyMaterialBox();
  EXPECT_EQ(text.rfind(std::string(kLuaErrorPrefix) +
                           "data/DefaultMaterial.mat.lua:2: malformed number near '1aaa",
                       0),
            0u)
      << text.substr(0, 200);
  EXPECT_NE(text.find("more characters)"), std::string::npos) << text.substr(0, 200);
}

TEST_F(MaterialBoundsTest, AStringWrittenInTheFileMayBeAsLongAsTheFile) {
  // 512 KiB, past the cap on strings made while the file runs.
  const std::string path(512 * 1024, 'v');
  WriteMaterial("return { vs_path = '" + path + "', ps_path = 'p' }");

  ASSERT_TRUE(Graphics::Initialize(Window()));

  EXPECT_TRUE(FakeWin32::state.messageBoxes.empty());
  EXPECT_EQ(CompiledPaths("vs_3_0"), std::vector<std::string>{path});
}

TEST_F(MaterialTest, APrecompiledChunkIsAccepted) {
  const std::string chunk = Dumped("return { vs_path = 'pre.vs', ps_path = 'pre.ps' }");
  ASSERT_FALSE(chunk.empty());
  WriteMaterial(chunk);

  ASSERT_TRUE(Graphics::Initialize(Window()));

  EXPECT_EQ(CompiledPaths("vs_3_0"), std::vector<std::string>{"pre.vs"});
  EXPECT_TRUE(FakeWin32::state.messageBoxes.empty());
}

struct MissingPathCase {
  const char *name;
  const char *material;
  const char *key;
  const char *caption;
  const char *builtProfile;
};

class MissingPathTest : public MaterialFixture,
                        public ::testing::WithParamInterface<MissingPathCase> {};

TEST_P(MissingPathTest, NamesTheKeyInOneBoxAndStillBuildsTheOtherStage) {
  const MissingPathCase &c = GetParam();
  WriteMaterial(c.material);

  ASSERT_TRUE(Graphics::Initialize(Window()));

  ASSERT_EQ(FakeWin32::state.messageBoxes.size(), 1u);
  const auto &box = FakeWin32::state.messageBoxes[0];
  EXPECT_EQ(box.text, std::string("The material file data/DefaultMaterial.mat.lua gives no text "
                                  "for \"") +
                          c.key + "\"");
  EXPECT_EQ(box.caption, c.caption);
  EXPECT_EQ(box.owner, Window());
  EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONERROR));
  ASSERT_EQ(FakeD3D::state.compileCalls.size(), 1u);
  EXPECT_EQ(FakeD3D::state.compileCalls[0].profile, c.builtProfile);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MissingPathTest,
    ::testing::Values(MissingPathCase{"VertexMissing", "return { ps_path = 'p' }", "vs_path",
                                      "No Vertex Shader", "ps_3_0"},
                      MissingPathCase{"FragmentIsATable", "return { vs_path = 'v', ps_path = {} }",
                                      "ps_path", "No Fragment Shader", "vs_3_0"},
                      MissingPathCase{"VertexIsABoolean",
                                      "return { vs_path = true, ps_path = 'p' }", "vs_path",
                                      "No Vertex Shader", "ps_3_0"}),
    CaseName<MissingPathCase>);

struct BrokenFileCase {
  const char *name;
  bool exists;
  std::string content;
  const char *luaMessage; // a part of Lua's own message
};

class BrokenFileTest : public MaterialFixture,
                       public ::testing::WithParamInterface<BrokenFileCase> {};

TEST_P(BrokenFileTest, ShowsOneBoxWithLuasMessageAndLeavesBothStagesEmpty) {
  if (GetParam().exists)
    WriteMaterial(GetParam().content);

  EXPECT_TRUE(Graphics::Initialize(Window()));

  const std::string text = OnlyMaterialBox();
  const std::string prefix = "Failed to read the material file data/DefaultMaterial.mat.lua:\n";
  EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
  EXPECT_NE(text.find(GetParam().luaMessage), std::string::npos) << text;
  EXPECT_EQ(s_vertexShaderConstantTable, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenFileTest,
    ::testing::Values(
        BrokenFileCase{"Missing", false, "", "cannot open data/DefaultMaterial.mat.lua"},
        BrokenFileCase{"SyntaxError", true, "return {\n  vs_path = 'a'\n  ps_path = 'b' }",
                       "data/DefaultMaterial.mat.lua:3:"},
        BrokenFileCase{"RuntimeError", true, "local t = nil\nreturn t.x",
                       "data/DefaultMaterial.mat.lua:2: attempt to index local 't'"},
        BrokenFileCase{"NoLibraries", true, "return { vs_path = string.rep('a', 2) }",
                       "attempt to index global 'string'"},
        BrokenFileCase{"Empty", true, "", "must return a table, not a nil value"},
        BrokenFileCase{"ReturnsNil", true, "return nil", "not a nil value"},
        BrokenFileCase{"ReturnsANumber", true, "return 42", "not a number value"},
        BrokenFileCase{"ReturnsAString", true, "return 'data/Quad.vs.hlsl'", "not a string value"},
        BrokenFileCase{"ColorIsAString", true,
                       "return { vs_path = 'v', ps_path = 'p', color = 'red' }",
                       "\"color\" must be a table, not a string value"},
        BrokenFileCase{"ColorIsANumber", true, "return { vs_path = 'v', ps_path = 'p', color = 7 }",
                       "\"color\" must be a table, not a number value"},
        BrokenFileCase{"BinaryGarbage", true, std::string("\x01\xff\xfe\x00\x7f garbage", 13),
                       "data/DefaultMaterial.mat.lua"},
        BrokenFileCase{"TruncatedPrecompiledChunk", true, std::string("\x1bLua\x52\x00", 6),
                       "truncated"}),
    CaseName<BrokenFileCase>);

// Comparing two strings of zeros costs one call of the C library a zero;
// no instruction may take so long that a run overshoots its clock.
const char kZeros[] = "local s = '\\0' for i = 1, 17 do s = s .. s end\n";

struct RunawayCase {
  const char *name;
  const char *file;
  std::string luaMessage; // a part of the error
};

class RunawayTest : public MaterialFixture, public ::testing::WithParamInterface<RunawayCase> {};

TEST_P(RunawayTest, IsStoppedWithOneBoxAndLeavesAStateThatLoadsTheNextFile) {
  WriteMaterial(GetParam().file);
  FakeLua::peakHeldBytes = FakeLua::heldBytes;
  // Earlier files may have left values below their tables.
  const int stackBefore = s_luaState ? lua_gettop(s_luaState) : 0;

  EXPECT_TRUE(Graphics::Initialize(Window()));

  const std::string text = OnlyMaterialBox();
  EXPECT_EQ(text.rfind(kLuaErrorPrefix, 0), 0u) << text;
  EXPECT_NE(text.find(GetParam().luaMessage), std::string::npos) << text;
  // The state never held more than the cap, and holds next to nothing now.
  EXPECT_LE(FakeLua::peakHeldBytes, kPromisedMemory);
  EXPECT_LT(FakeLua::heldBytes, size_t{1} << 20);
  // The run leaves no hook and nothing new on the stack, and the state, which
  // lives for the process, reads the next file in full.
  EXPECT_EQ(lua_gethook(s_luaState), nullptr);
  EXPECT_EQ(lua_gettop(s_luaState), stackBefore);
  Graphics::ShutDown();
  FakeWin32::Reset();
  FakeD3D::Reset();
  WriteMaterial(MaterialWith("color = { 1, 2, 3 }"));
  ASSERT_TRUE(Graphics::Initialize(Window()));
  EXPECT_TRUE(FakeWin32::state.messageBoxes.empty());
  EXPECT_EQ(FakeD3D::Label(s_material->vertexShader), "vertexShader");
  EXPECT_EQ(FakeD3D::Label(s_material->fragmentShader), "fragmentShader");
}

const std::string kOutOfInstructions =
    std::string("stopped after ") + kPromisedInstructions +
    " instructions:\na material file must return its table without running so long";

INSTANTIATE_TEST_SUITE_P(
    Files, RunawayTest,
    ::testing::Values(
        RunawayCase{"EndlessLoop", "local x = 1\nwhile true do end",
                    std::string("data/DefaultMaterial.mat.lua:2: ") + kOutOfInstructions},
        RunawayCase{"EndlessLoopInAFunction",
                    "local function spin(n) while n > 0 do n = n + 1 end end\nspin(1)",
                    "data/DefaultMaterial.mat.lua:1: stopped after"},
        RunawayCase{"GrowingTable", "local t = {} for i = 1, 1e10 do t[i] = i end",
                    "not enough memory"},
        RunawayCase{"GrowingString", "local s = 'x' while true do s = s .. s end",
                    "not enough memory"},
        RunawayCase{"KeptClosures",
                    "local t = {} for i = 1, 1e10 do t[i] = function() return i end end",
                    "not enough memory"},
        RunawayCase{"GarbageOnEveryPass", "while true do local t = { 1, 2, 3 } end",
                    "a material file must return its table without running so long"}),
    CaseName<RunawayCase>);

struct BusyCase {
  const char *name;
  std::string file;
};

class InsideTheBoundsTest : public MaterialFixture,
                            public ::testing::WithParamInterface<BusyCase> {};

TEST_P(InsideTheBoundsTest, IsReadInFull) {
  WriteMaterial(GetParam().file);

  ASSERT_TRUE(Graphics::Initialize(Window()));

  for (const auto &box : FakeWin32::state.messageBoxes)
    ADD_FAILURE() << "a box: " << box.text;
  ASSERT_NE(Constants("ps_3_0"), nullptr);
  EXPECT_EQ(Constants("ps_3_0")->floats["g_colorModifier"],
            (std::vector<float>{10.0f / 255.0f, 20.0f / 255.0f, 30.0f / 255.0f}));
  EXPECT_EQ(FakeD3D::Label(s_material->vertexShader), "vertexShader");
  EXPECT_EQ(lua_gethook(s_luaState), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Files, InsideTheBoundsTest,
    ::testing::Values(
        // One instruction a pass, and a few for the rest of the file: just
        // inside 10 million.
        BusyCase{"ALoopJustInsideTheBudget",
                 "for i = 1, 9990000 do end\n" +
                     MaterialFixture::MaterialWith("color = { 10, 20, 30 }")},
        // 16 MiB of array, a quarter of the cap.
        BusyCase{"ATableOfSomeMiB",
                 "local t = {} for i = 1, 1000000 do t[i] = i end\n" +
                     MaterialFixture::MaterialWith("color = { t[10], t[20], t[30] }")},
        BusyCase{"AFewSlowComparisons",
                 std::string(kZeros) + "for i = 1, 20 do local x = s < s end\n" +
                     MaterialFixture::MaterialWith("color = { 10, 20, 30 }")},
        // Lua hashes a number by adding the halves of its bits, which
        // overflow an int for this one: defined to wrap (-fwrapv), as meant.
        BusyCase{
            "ANumberKeyWhoseHashOverflowsAnInt",
            "local t = { [8.988469960346006e+307] = 10 }\n" +
                MaterialFixture::MaterialWith("color = { t[8.988469960346006e+307], 20, 30 }")},
        BusyCase{"AFewMillionInstructionsAndAFewMiB",
                 "local t, s = {}, 0\nfor i = 1, 2000000 do s = s + i % 7 end\n"
                 "for i = 1, 100000 do t[i] = 'entry ' .. i end\n" +
                     MaterialFixture::MaterialWith("color = { #t / 10000, 20, 30 }")}),
    CaseName<BusyCase>);

// A clock that says a millisecond has gone by at each look.
void ScriptTheClock(int64_t stepMs) {
  FakeWin32::state.useScriptedCounter = true;
  FakeWin32::state.frequency = 1000;
  FakeWin32::state.counterSamples = {5000};
  FakeWin32::state.counterStep = stepMs;
}

int CounterReads() {
  return static_cast<int>(CallLog::Matching("QueryPerformanceCounter").size());
}

TEST_F(MaterialBoundsTest, AnInstructionsWorthOfTimeIsStoppedByTheClockAndSaysHowLong) {
  // Each instruction may be slow on its own: the clock stops such a run
  // before its instructions run out, at the first look past 2 s.
  WriteMaterial("while true do end");
  ScriptTheClock(1);

  EXPECT_TRUE(Graphics::Initialize(Window()));

  EXPECT_EQ(OnlyMaterialBox(),
            std::string(kLuaErrorPrefix) +
                "data/DefaultMaterial.mat.lua:1: stopped after 2.0 s:\na material file must return "
                "its table without running so long");
  // The start, and one look a millisecond to just past the bound.
  EXPECT_EQ(CounterReads(), 2002);
}

TEST_F(MaterialBoundsTest, TheClockIsLookedAtWithinAFewDozenInstructions) {
  // Four instructions a pass (get n, add, set n, jump back); the count of
  // passes stays in the state's globals after the run is stopped.
  WriteMaterial("n = 0 while true do n = n + 1 end");
  ScriptTheClock(1);

  EXPECT_TRUE(Graphics::Initialize(Window()));

  EXPECT_NE(OnlyMaterialBox().find("stopped after 2.0 s"), std::string::npos);
  lua_getglobal(s_luaState, "n");
  const double instructions = 4 * lua_tonumber(s_luaState, -1);
  lua_pop(s_luaState, 1);
  const int looks = CounterReads() - 1;
  ASSERT_GT(looks, 1000);
  EXPECT_LE(instructions / looks, 40.0) << instructions << " instructions, " << looks << " looks";
  EXPECT_GE(instructions / looks, 10.0) << instructions << " instructions, " << looks << " looks";
}

TEST_F(MaterialBoundsTest, AParseIsStoppedByTheClockWhileTheFileIsRead) {
  // 64 KiB of comments before a good table: read a piece at a time, with a
  // look at the clock before each, 0.1 s apart.
  std::string file;
  while (file.size() < 64 * 1024)
    file += "-- a comment to be read, and read, and read\n";
  WriteMaterial(file + MaterialWith(""));
  ScriptTheClock(100);

  EXPECT_TRUE(Graphics::Initialize(Window()));

  EXPECT_EQ(OnlyMaterialBox(),
            std::string(kLuaErrorPrefix) +
                "data/DefaultMaterial.mat.lua: stopped after 2.1 s of reading it:\na material file "
                "must be read and run within 2 s");
  // Stopped at the first look past the bound, not at the end of the file.
  EXPECT_EQ(CounterReads(), 22);
  // With a clock that moves as a real one, the same file loads.
  Graphics::ShutDown();
  FakeWin32::Reset();
  FakeD3D::Reset();
  CallLog::Reset();
  ASSERT_TRUE(Graphics::Initialize(Window()));
  EXPECT_TRUE(FakeWin32::state.messageBoxes.empty());
}

TEST_F(MaterialBoundsTest, ATextThatCannotBeCopiedIsALuaErrorNotAnException) {
  // A path of 128 KiB, whose copy the C++ heap refuses.
  WriteMaterial("local s = 'v' for i = 1, 17 do s = s .. s end\n"
                "return { vs_path = s, ps_path = 'p' }");
  AllocationCounter::FailLargerThan(64 * 1024);

  const bool started = Graphics::Initialize(Window());
  AllocationCounter::FailLargerThan(0);

  EXPECT_TRUE(started);
  EXPECT_EQ(OnlyMaterialBox(),
            std::string(kLuaErrorPrefix) + "not enough memory to copy the text of \"vs_path\"");
}

// A material of exactly so many bytes: blanks, then a table.
std::string MaterialOfSize(size_t bytes) {
  const std::string table = MaterialFixture::MaterialWith("");
  return std::string(bytes - table.size(), ' ') + table;
}

TEST_F(MaterialBoundsTest, AFileOfExactly1MiBIsRead) {
  WriteMaterial(MaterialOfSize(kPromisedFileBytes));

  ASSERT_TRUE(Graphics::Initialize(Window()));

  EXPECT_TRUE(FakeWin32::state.messageBoxes.empty());
  EXPECT_EQ(CompiledPaths("vs_3_0"), std::vector<std::string>{"data/q.vs.hlsl"});
}

TEST_F(MaterialBoundsTest, AFileOneBytePast1MiBIsRefusedWithItsSizeBeforeItIsRead) {
  WriteMaterial(MaterialOfSize(kPromisedFileBytes + 1));

  EXPECT_TRUE(Graphics::Initialize(Window()));

  EXPECT_EQ(OnlyMaterialBox(), std::string(kLuaErrorPrefix) +
                                   "data/DefaultMaterial.mat.lua is 1048577 bytes, more than the "
                                   "1048576 bytes that a material file may have");
}

TEST_F(MaterialTest, AMissingFileIsReportedWithTheFolderItWasLookedForIn) {
  char folder[MAX_PATH * 4];
  const DWORD length = GetCurrentDirectoryA(sizeof(folder), folder);
  ASSERT_GT(length, 0u);

  EXPECT_TRUE(Graphics::Initialize(Window()));

  // The folder's name is long here, and the box breaks it where it runs
  // long without a blank: without those breaks it is the folder.
  const std::string said = std::string(kLuaErrorPrefix) +
                           "cannot open data/DefaultMaterial.mat.lua: No such file or directory\n"
                           "in the folder ";
  const std::string text = OnlyMaterialBox();
  ASSERT_EQ(text.compare(0, said.size(), said), 0) << text;
  std::string named = text.substr(said.size());
  named.erase(std::remove(named.begin(), named.end(), '\n'), named.end());
  EXPECT_EQ(named, std::string(folder, length));
}

TEST_F(MaterialBoundsTest, AStringPastTheCapIsRefusedThoughMemoryIsLeft) {
  // 2 MiB, far below the memory cap.
  WriteMaterial("local s = 'x' for i = 1, 21 do s = s .. s end\n" + MaterialWith(""));

  EXPECT_TRUE(Graphics::Initialize(Window()));

  EXPECT_EQ(OnlyMaterialBox(), std::string(kLuaErrorPrefix) + "not enough memory");
}

TEST_F(MaterialBoundsTest, SlowComparisonsAreStoppedByTheClockNearTheBoundAndSaySo) {
  WriteMaterial(std::string(kZeros) + "while true do local x = s < s end");
  FakeLua::strcollCalls = 0;

  EXPECT_TRUE(Graphics::Initialize(Window()));

  const std::string text = OnlyMaterialBox();
  const std::string said = "data/DefaultMaterial.mat.lua:2: stopped after ";
  const size_t at = text.find(said);
  ASSERT_NE(at, std::string::npos) << text;
  const double seconds = std::atof(text.c_str() + at + said.size());
  EXPECT_GE(seconds, kPromisedSeconds) << text;
  EXPECT_LE(seconds, kPromisedSeconds + 0.5) << text;
  // Ordered by strcmp: no call of strcoll, whose cost would make the overshoot
  // a matter of luck.
  EXPECT_EQ(FakeLua::strcollCalls, 0);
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

TEST_F(MaterialTest, ALuaStateThatCannotStartIsReportedAndBothStagesStayEmpty) {
  // The state lives for the process: start without one, whatever ran before.
  if (s_luaState) {
    lua_close(s_luaState);
    s_luaState = nullptr;
  }
  WriteMaterial(MaterialWith(""));
  FakeLua::failNewState = true;
  const int callsBefore = FakeLua::newStateCalls;

  EXPECT_TRUE(Graphics::Initialize(Window()));
  FakeLua::failNewState = false;

  EXPECT_EQ(FakeLua::newStateCalls, callsBefore + 1);
  EXPECT_EQ(OnlyMaterialBox(),
            "Lua could not start to read the material file data/DefaultMaterial.mat.lua");
  EXPECT_EQ(s_luaState, nullptr);
}

} // namespace
