#include "SandboxFixture.h"
#include "chunks/Chunk.h"
#include "portable/AllocationCounter.h"
#include "portable/FakeLua.h"
#include "support/CaseName.h"
#include "support/Promised.h"
#include "text/BoxText.h"

#include <unistd.h>

#include <cstdlib>

namespace {

using promised::kMaterialFileBytes;
using promised::kMaterialMemoryBytes;
using promised::kMaterialSeconds;
// The instructions as a box says them: "10 million".
const std::string kInstructions =
    std::to_string(promised::kMaterialInstructions / 1000000) + " million";
// The most values that Lua 5.2's parser lets one return give: its frames
// hold 250 registers.
const int kMostValuesReturned = 249;

// How a material file is read and run.
using SandboxTest = SandboxFixture;
// The bounds of a material run.
using SandboxBoundsTest = SandboxFixture;

struct StartCase {
  const char *name;
  const char *start;
};

class SkippedStartTest : public SandboxFixture, public ::testing::WithParamInterface<StartCase> {};

TEST_P(SkippedStartTest, IsSkippedAsLuaSkipsIt) {
  UseMaterialText(GetParam().start + MaterialWith("color = { 1, 2, 3 }"));

  ASSERT_EQ(Run(), "");

  EXPECT_EQ(fields_.vertexShaderPath, "data/q.vs.hlsl");
}

INSTANTIATE_TEST_SUITE_P(Starts, SkippedStartTest,
                         ::testing::Values(
                             // Notepad saves UTF-8 with a byte order mark.
                             StartCase{"AByteOrderMark", "\xEF\xBB\xBF"},
                             StartCase{"AFirstLineOfHash", "#!/usr/bin/lua\n"},
                             StartCase{"AByteOrderMarkThenAFirstLineOfHash",
                                       "\xEF\xBB\xBF# a comment\n"}),
                         CaseName<StartCase>);

TEST_F(SandboxTest, ASkippedFirstLineStillCountsInLineNumbers) {
  UseMaterialText("#!/usr/bin/lua\nlocal t = nil\nreturn t.x");

  // The error is on the file's third line.
  EXPECT_NE(Refused().find("data/DefaultMaterial.mat.lua:3: attempt to index local 't'"),
            std::string::npos);
}

TEST_F(SandboxTest, APrecompiledChunkIsAcceptedBehindAFirstLineOfHash) {
  const std::string chunk = Dumped("return { vs_path = 'pre.vs', ps_path = 'pre.ps' }");
  ASSERT_FALSE(chunk.empty());
  for (const std::string start : {"", "#!/usr/bin/lua\n"}) {
    // luaL_loadfile drops the line and its break when a chunk follows.
    UseMaterialText(start + chunk);

    EXPECT_EQ(Run(), "") << start;
    EXPECT_EQ(fields_.vertexShaderPath, "pre.vs") << start;
  }
}

struct BrokenFileCase {
  const char *name;
  bool exists;
  std::string content;
  const char *luaMessage; // a part of Lua's own message
};

class BrokenFileTest : public SandboxFixture,
                       public ::testing::WithParamInterface<BrokenFileCase> {};

TEST_P(BrokenFileTest, IsRefusedWithLuasMessageAndLeavesTheStateAsItWas) {
  if (GetParam().exists)
    UseMaterialText(GetParam().content);
  else
    WriteMaterialFile();
  const int stackBefore = lua_gettop(state_);

  const std::string why = Refused();

  EXPECT_NE(why.find(GetParam().luaMessage), std::string::npos) << why;
  EXPECT_EQ(lua_gettop(state_), stackBefore);
  EXPECT_EQ(lua_gethook(state_), nullptr);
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

TEST_F(SandboxTest, AMissingFileIsNamedWithTheFolderItWasLookedForIn) {
  WriteMaterialFile();
  char folder[4096];
  ASSERT_NE(getcwd(folder, sizeof(folder)), nullptr);

  EXPECT_EQ(Refused(), std::string("cannot open data/DefaultMaterial.mat.lua: No such file or "
                                   "directory\nin the folder ") +
                           folder);
}

// Comparing two strings of zeros costs one call of the C library a zero;
// no instruction may take so long that a run overshoots its clock.
const char kZeros[] = "local s = '\\0' for i = 1, 17 do s = s .. s end\n";

struct RunawayCase {
  const char *name;
  const char *file;
  std::string luaMessage; // a part of the error
  // A clock that moves a millisecond a look, for a run that the clock stops,
  // and which would take seconds on the thread's own.
  bool quickly = false;
};

class RunawayTest : public SandboxFixture, public ::testing::WithParamInterface<RunawayCase> {};

TEST_P(RunawayTest, IsStoppedAndLeavesAStateThatReadsTheNextFile) {
  UseMaterialText(GetParam().file);
  FakeLua::peakHeldBytes = FakeLua::heldBytes;
  const int stackBefore = lua_gettop(state_);

  const std::string why =
      Refused(GetParam().quickly ? TestClock::Stepping(0.001) : TestClock::Still);

  EXPECT_NE(why.find(GetParam().luaMessage), std::string::npos) << why;
  // The state never held more than the cap, and holds next to nothing now.
  EXPECT_LE(FakeLua::peakHeldBytes, kMaterialMemoryBytes);
  EXPECT_LT(FakeLua::heldBytes, size_t{1} << 20);
  // The run leaves no hook and nothing new on the stack, and the state, which
  // lives for the process, reads the next file in full.
  EXPECT_EQ(lua_gethook(state_), nullptr);
  EXPECT_EQ(lua_gettop(state_), stackBefore);
  UseMaterialText(MaterialWith("color = { 1, 2, 3 }"));
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(fields_.color[2], 3);
}

const std::string kOutOfInstructions =
    "stopped after " + kInstructions +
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
        // Held by a global, which outlives the run unless the next one
        // starts from a table of its own.
        RunawayCase{"GrowingGlobalTable", "hoard = {} for i = 1, 1e10 do hoard[i] = i end",
                    "not enough memory"},
        RunawayCase{"KeptClosures",
                    "local t = {} for i = 1, 1e10 do t[i] = function() return i end end",
                    "not enough memory"},
        RunawayCase{"GarbageOnEveryPass", "while true do local t = { 1, 2, 3 } end",
                    "a material file must return its table without running so long", true}),
    CaseName<RunawayCase>);

// The state lives for the process, and each run of it starts from an empty
// global table: the same text gives the same material every time.
TEST_F(SandboxTest, EachRunStartsFromAnEmptyGlobalTable) {
  UseMaterialText("count = (count or 0) + 1\n" + MaterialWith("color = { count, 0, 0 }"));
  for (int run = 0; run < 3; ++run) {
    ASSERT_EQ(Run(), "");
    EXPECT_EQ(fields_.color[0], 1) << "run " << run;
  }
}

// What a run raises and must put back: each counter and cap, used far more
// often in one state than the cap allows, between runs that must read. The
// state lives for the process, so what one run leaves raised the next meets.
struct BookkeepingCase {
  const char *name;
  std::string raises; // a material that raises it, and is refused
  std::string said;   // a part of why
  int runs;
};

class BookkeepingTest : public SandboxFixture,
                        public ::testing::WithParamInterface<BookkeepingCase> {};

TEST_P(BookkeepingTest, IsPutBackAfterEveryRun) {
  const std::string honest = "local a = 1\nlocal x = " + std::string(190, '(') + "a" +
                             std::string(190, ')') + "\n" + MaterialWith("color = { 1, 2, 3 }");
  for (int run = 0; run < GetParam().runs; ++run) {
    UseMaterialText(GetParam().raises);
    const std::string why = Refused();
    ASSERT_NE(why.find(GetParam().said), std::string::npos) << "run " << run << ": " << why;
    UseMaterialText(honest);
    ASSERT_EQ(Run(), "") << "run " << run;
    ASSERT_EQ(fields_.color[2], 3);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Counters, BookkeepingTest,
    ::testing::Values(
        // The debug interface's name search goes 32 deep: a depth left
        // raised would name no value after 32 errors.
        BookkeepingCase{"TheNameSearchsDepth", "return { vs_path = missing() }",
                        "attempt to call global 'missing' (a nil value)", 100},
        // Lifted to the file's size while it is read, put back as it runs.
        BookkeepingCase{"TheStringCapLiftedForAParse",
                        "local s = '" + std::string(300000, 'x') + "'\nlocal t = s .. 'y'",
                        "not enough memory", 20},
        // The parser's C levels, left by an error 190 deep: the honest file
        // nests as deep, more times than the 200 levels allow.
        BookkeepingCase{"TheParsersCLevels",
                        "local a = 1\nlocal x = " + std::string(190, '(') + "a" +
                            std::string(189, ')') + "\n",
                        "')' expected", 250},
        // The memory cap, which a refusal spends for the rest of its run.
        BookkeepingCase{"TheMemoryCapSpent", "local t = {} for i = 1, 1e10 do t[i] = i end",
                        "not enough memory", 4},
        BookkeepingCase{"TheInstructionBudget", "while true do end",
                        kInstructions + " instructions", 3}),
    CaseName<BookkeepingCase>);

struct BusyCase {
  const char *name;
  std::string file;
};

class InsideTheBoundsTest : public SandboxFixture,
                            public ::testing::WithParamInterface<BusyCase> {};

TEST_P(InsideTheBoundsTest, IsReadInFull) {
  UseMaterialText(GetParam().file);

  ASSERT_EQ(Run(), "");

  EXPECT_EQ(fields_.color[0], 10);
  EXPECT_EQ(fields_.color[1], 20);
  EXPECT_EQ(fields_.color[2], 30);
  EXPECT_EQ(lua_gethook(state_), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Files, InsideTheBoundsTest,
    ::testing::Values(
        // One instruction a pass, and a few for the rest of the file: just
        // inside 10 million.
        BusyCase{"ALoopJustInsideTheBudget",
                 "for i = 1, 9990000 do end\n" + MaterialWith("color = { 10, 20, 30 }")},
        // 16 MiB of array, a quarter of the cap.
        BusyCase{"ATableOfSomeMiB", "local t = {} for i = 1, 1000000 do t[i] = i end\n" +
                                        MaterialWith("color = { t[10], t[20], t[30] }")},
        BusyCase{"AFewSlowComparisons", std::string(kZeros) +
                                            "for i = 1, 20 do local x = s < s end\n" +
                                            MaterialWith("color = { 10, 20, 30 }")},
        // Lua's own hash adds the halves of a number's bits as ints, which
        // overflow for this one; the program's hash must not (UBSan is on).
        BusyCase{"ANumberKeyWhoseHashOverflowsAnInt",
                 "local t = { [8.988469960346006e+307] = 10 }\n" +
                     MaterialWith("color = { t[8.988469960346006e+307], 20, 30 }")},
        BusyCase{"AFewMillionInstructionsAndAFewMiB",
                 "local t, s = {}, 0\nfor i = 1, 2000000 do s = s + i % 7 end\n"
                 "for i = 1, 100000 do t[i] = 'entry ' .. i end\n" +
                     MaterialWith("color = { #t / 10000, 20, 30 }")}),
    CaseName<BusyCase>);

TEST_F(SandboxBoundsTest, AnInstructionsWorthOfTimeIsStoppedByTheClockAndSaysHowLong) {
  // Each instruction may be slow on its own: the clock stops such a run
  // before its instructions run out, at the first look past 2 s.
  UseMaterialText("while true do end");

  EXPECT_EQ(Refused(TestClock::Stepping(0.001)),
            "data/DefaultMaterial.mat.lua:1: stopped after 2.0 s:\na material file must return "
            "its table without running so long");
  // The start, and one look a millisecond to just past the bound.
  EXPECT_EQ(TestClock::s_looks, 2002);
}

TEST_F(SandboxBoundsTest, TheClockIsLookedAtWithinAFewDozenInstructions) {
  // A clock that stands still: the run is stopped by its count of
  // instructions, and each look at the clock is counted.
  UseMaterialText("while true do end");

  EXPECT_NE(Refused(TestClock::Stepping(0)).find(kOutOfInstructions), std::string::npos);

  const double instructions = 10e6;
  const int looks = TestClock::s_looks - 1;
  ASSERT_GT(looks, 1000);
  EXPECT_LE(instructions / looks, 40.0) << looks << " looks";
  EXPECT_GE(instructions / looks, 10.0) << looks << " looks";
}

// 64 KiB of comments before a good table: read a piece at a time, with a
// look at the clock before each.
std::string CommentsThenATable() {
  std::string file;
  while (file.size() < 64 * 1024)
    file += "-- a comment to be read, and read, and read\n";
  return file + MaterialWith("");
}

TEST_F(SandboxBoundsTest, AParseIsStoppedByTheClockWhileTheFileIsRead) {
  // Looks 0.1 s apart.
  UseMaterialText(CommentsThenATable());

  EXPECT_EQ(Refused(TestClock::Stepping(0.1)),
            "data/DefaultMaterial.mat.lua: stopped after 2.1 s of reading it:\na material file "
            "must be read and run within 2 s");
  // Stopped at the first look past the bound, not at the end of the file.
  EXPECT_EQ(TestClock::s_looks, 22);
  // With a clock that moves as a real one, the same file is read.
  EXPECT_EQ(Run(), "");
}

TEST_F(SandboxBoundsTest, AStoppedRunSaysTheTimeItTookNotTheBound) {
  // Looks 0.37 s apart: the first past the 2 s bound is at 2.22 s, which a
  // text that gave the bound, or the time of the look before, would not say.
  UseMaterialText("while true do end");
  EXPECT_EQ(Refused(TestClock::Stepping(0.37)),
            "data/DefaultMaterial.mat.lua:1: stopped after 2.2 s:\na material file must return "
            "its table without running so long");

  UseMaterialText(CommentsThenATable());
  EXPECT_EQ(Refused(TestClock::Stepping(0.37)),
            "data/DefaultMaterial.mat.lua: stopped after 2.2 s of reading it:\na material file "
            "must be read and run within 2 s");
}

TEST_F(SandboxBoundsTest, ATextThatCannotBeCopiedIsALuaErrorNotAnException) {
  // A path of 128 KiB, whose copy the C++ heap refuses.
  UseMaterialText("local s = 'v' for i = 1, 17 do s = s .. s end\n"
                  "return { vs_path = s, ps_path = 'p' }");
  AllocationCounter::FailLargerThan(64 * 1024);

  const std::string why = Run();
  AllocationCounter::FailLargerThan(0);

  EXPECT_EQ(why, "not enough memory to copy the text of \"vs_path\"");
}

// A material of exactly so many bytes: blanks, then a table.
std::string MaterialOfSize(size_t bytes) {
  const std::string table = MaterialWith("");
  return std::string(bytes - table.size(), ' ') + table;
}

TEST_F(SandboxBoundsTest, AFileOfExactly1MiBIsRead) {
  WriteMaterialFile(MaterialOfSize(kMaterialFileBytes).c_str());

  ASSERT_EQ(Run(), "");

  EXPECT_EQ(fields_.vertexShaderPath, "data/q.vs.hlsl");
}

TEST_F(SandboxBoundsTest, AFileOneBytePast1MiBIsRefusedWithItsSizeBeforeItIsRead) {
  WriteMaterialFile(MaterialOfSize(kMaterialFileBytes + 1).c_str());

  EXPECT_EQ(Refused(), "data/DefaultMaterial.mat.lua is " + std::to_string(kMaterialFileBytes + 1) +
                           " bytes, more than the " + std::to_string(kMaterialFileBytes) +
                           " bytes that a material file may have");
}

TEST_F(SandboxBoundsTest, ASyntaxErrorQuotesTheStartOfATokenAsLongAsTheFile) {
  // A malformed number of 300,000 letters: quoted whole, the message would
  // pass the cap on strings made while the file runs.
  UseMaterialText("local x = 1\nlocal y = 1" + std::string(300000, 'a') + "\n" + MaterialWith(""));

  EXPECT_EQ(Refused(), "data/DefaultMaterial.mat.lua:2: malformed number near '1" +
                           std::string(39, 'a') + "... (299961 more bytes)'");
}

TEST_F(SandboxBoundsTest, AStringWrittenInTheFileMayBeAsLongAsTheFile) {
  // 512 KiB, past the cap on strings made while the file runs.
  const std::string path(512 * 1024, 'v');
  UseMaterialText("return { vs_path = '" + path + "', ps_path = 'p' }");

  ASSERT_EQ(Run(), "");

  EXPECT_EQ(fields_.vertexShaderPath, path);
}

TEST_F(SandboxBoundsTest, WhatTheParseAllowsAStringIsTakenBackBeforeTheFileRuns) {
  // A file of 280 KiB, a string of 200 KiB written in it, and one of 64 KiB
  // made as it runs: the two joined are 264 KiB, past the 256 KiB that a
  // string made as the file runs may have, but not past the file's size,
  // which a string written in it may have.
  const std::string written = "local s = '" + std::string(200 * 1024, 'w') + "'\n" +
                              "local p = 'p' for i = 1, 16 do p = p .. p end\n";
  const std::string padding = "--" + std::string(80 * 1024, '-') + "\n";
  UseMaterialText(written + padding + MaterialWith(""));
  ASSERT_EQ(Run(), "");

  UseMaterialText(written + "local u = s .. p\n" + padding + MaterialWith(""));
  EXPECT_EQ(Refused(), "not enough memory");
}

// A file that returns as many values as a Lua function's frame can hold, its
// material last: its table is read with all of them on the stack, which
// Lua's API checks (on in these tests) hold the reader to. One value more
// is past what the parser allows.
std::string Returning(int values) {
  std::string file = "return ";
  for (int i = 1; i < values; ++i)
    file += std::to_string(i) + ", ";
  return file + "{ vs_path = 'data/q.vs.hlsl', ps_path = 'data/q.ps.hlsl' }\n";
}

TEST_F(SandboxBoundsTest, AFileThatReturnsTheMostValuesAFrameHoldsIsRead) {
  UseMaterialText(Returning(kMostValuesReturned));
  ASSERT_EQ(Run(), "");
  EXPECT_EQ(fields_.fragmentShaderPath, "data/q.ps.hlsl");
  EXPECT_EQ(lua_gettop(state_), 0);

  UseMaterialText(Returning(kMostValuesReturned + 1));
  EXPECT_NE(Refused().find("function or expression too complex"), std::string::npos);
}

TEST_F(SandboxBoundsTest, AStringPastTheCapIsRefusedThoughMemoryIsLeft) {
  // 2 MiB, far below the memory cap.
  UseMaterialText("local s = 'x' for i = 1, 21 do s = s .. s end\n" + MaterialWith(""));

  EXPECT_EQ(Refused(), "not enough memory");
}

TEST_F(SandboxBoundsTest, SlowComparisonsAreStoppedByTheClockNearTheBoundAndSaySo) {
  UseMaterialText(std::string(kZeros) + "while true do local x = s < s end");
  FakeLua::strcollCalls = 0;

  // The thread's own time, as the program's clock would tell it on a machine
  // with nothing else to do.
  const std::string text = Refused(TestClock::Cpu);

  const std::string said = "data/DefaultMaterial.mat.lua:2: stopped after ";
  const size_t at = text.find(said);
  ASSERT_NE(at, std::string::npos) << text;
  const double seconds = std::atof(text.c_str() + at + said.size());
  EXPECT_GE(seconds, kMaterialSeconds) << text;
  EXPECT_LE(seconds, kMaterialSeconds + 0.5) << text;
  // Ordered by strcmp: no call of strcoll, whose cost would make the overshoot
  // a matter of luck.
  EXPECT_EQ(FakeLua::strcollCalls, 0);
}

} // namespace
