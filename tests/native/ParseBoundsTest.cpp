#include "SandboxFixture.h"
#include "chunks/Chunk.h"
#include "stack/ProgramsStack.h"
#include "support/CaseName.h"
#include "support/Promised.h"
#include "support/Repeat.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>

namespace {

using promised::kLongestStepSeconds;
using promised::kMaterialFileBytes;

// The clock of the runs below: this thread's own CPU time, so that what else
// the machine does is not counted, with the longest gap between two looks.
namespace GapClock {
double s_last = 0;
double s_longest = 0;
double Now() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  const double seconds = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  if (s_last > 0)
    s_longest = std::max(s_longest, seconds - s_last);
  s_last = seconds;
  return seconds;
}
void Reset() {
  s_last = 0;
  s_longest = 0;
}
} // namespace GapClock

// A piece repeated until the file would pass its cap, with what comes before
// and after it.
std::string UpToTheCap(const std::string &before, const std::string &piece,
                       const std::string &after) {
  const size_t room = kMaterialFileBytes - before.size() - after.size();
  return before + Repeat(piece, room / piece.size()) + after;
}

std::string Numbered(const std::string &pattern, size_t count, size_t limit = 0) {
  // Each %d of the pattern is the piece's number.
  std::string text;
  char piece[256];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(piece, sizeof(piece), pattern.c_str(), static_cast<int>(i), static_cast<int>(i));
    if (limit && text.size() + std::strlen(piece) > limit)
      break;
    text += piece;
  }
  return text;
}

const std::string kTable = "return { vs_path = 'v', ps_path = 'p' }\n";

// Labels in a row, each with a statement of its own: labels alone would
// nest one statement in the next, deeper than the parser's C levels.
std::string Labels(size_t count) {
  return Numbered("::a%d:: a = 1\n", count);
}

// Lua's own limit on pending gotos and labels of one function (SHRT_MAX),
// and on the jumps that one jump may reach past (MAXARG_sBx).
const size_t kLuasPendingGotos = 32767;
const size_t kLuasJumpReach = 131071;

// 100 nested functions of 190 locals and 200 upvalues each, then a global
// used 300 times: each use is looked for through every enclosing function's
// locals and upvalues, 40,000 names. (At the file's cap the run
// is stopped at its bound, end to end.)
std::string NamesThroughNestedFunctions() {
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::vector<std::string> pairs;
  for (char a : letters)
    for (char b : letters) {
      const std::string name = {a, b};
      if (name != "do" && name != "if" && name != "in" && name != "or")
        pairs.push_back(name);
    }
  std::string outer, inner, uses;
  for (size_t i = 0; i < 199; ++i)
    outer += (i ? "," : "") + pairs[i];
  for (size_t i = 0; i < 190; ++i)
    inner += (i ? ",_" : "_") + pairs[i];
  std::string before = "local " + outer + "\n";
  for (int depth = 0; depth < 100; ++depth)
    before += "local function f()\nlocal " + inner + "\n";
  for (size_t i = 0; i < 199; ++i)
    before += "x=" + pairs[i] + " ";
  before += "\nlocal t = {";
  return before + Repeat("g,", 300) + "}\n" + Repeat("end\n", 100) + kTable;
}

// Numbers that Lua 5.2's own hash puts in one place: the two halves of the
// bits of n + 1 add up to one value.
std::string CollidingNumbers() {
  std::string text = "local t = {";
  const uint64_t total = 0x7FF00000u + 0x1234567u;
  char number[64];
  for (uint32_t k = 0; text.size() < kMaterialFileBytes - 200; ++k) {
    const uint32_t high = 0x3FF00000u + k;
    const uint64_t bits = (static_cast<uint64_t>(high) << 32) | ((total - high) & 0xFFFFFFFFu);
    double x;
    std::memcpy(&x, &bits, sizeof(x));
    std::snprintf(number, sizeof(number), "%.17g,", x - 1.0);
    text += number;
  }
  return text + "}\n" + kTable;
}

// Strings of 41 bytes that differ only where Lua 5.2's own hash does not
// look (it takes every other byte of so long a string).
std::string CollidingLongStrings() {
  std::string text = "local t = {";
  for (uint32_t k = 0; text.size() < kMaterialFileBytes - 200; ++k) {
    std::string s(41, 'x');
    for (int bit = 0; bit < 20; ++bit)
      s[1 + 2 * bit] = (k >> bit) & 1 ? 'y' : 'x';
    text += "'" + s + "',";
  }
  return text + "}\n" + kTable;
}

// Precompiled chunks of as many instructions as the file's cap allows (four
// bytes each, and four of line information): checked, loaded and run, and
// one that ends in an error whose value is named by working back through
// all of them.
const int kChunkInstructions = 120000;

std::string ChunkOfMoves() {
  ChunkFunction main;
  main.stack = 3;
  main.constants = {ChunkConstant::Text("vs_path"), ChunkConstant::Text("v"),
                    ChunkConstant::Text("ps_path"), ChunkConstant::Text("p")};
  main.code = {Abc(OP_NEWTABLE, 0, 0, 2)};
  for (int i = 0; i < kChunkInstructions; ++i)
    main.code.push_back(Abc(OP_MOVE, 1 + i % 2, 0, 0));
  main.code.push_back(Abc(OP_SETTABLE, 0, RKASK(0), RKASK(1)));
  main.code.push_back(Abc(OP_SETTABLE, 0, RKASK(2), RKASK(3)));
  main.code.push_back(Abc(OP_RETURN, 0, 2, 0));
  main.code.push_back(Abc(OP_RETURN, 0, 1, 0));
  return ChunkWriter::Write(main);
}

std::string ChunkOfKeysKeyedByTheOneBefore() {
  ChunkFunction main;
  main.stack = 3;
  main.constants = {ChunkConstant::Text("x")};
  main.code = {Abc(OP_NEWTABLE, 0, 0, 0), Abc(OP_LOADNIL, 1, 0, 0)};
  for (int i = 0; i < kChunkInstructions; ++i)
    main.code.push_back(Abc(OP_GETTABLE, 1, 0, 1));
  main.code.push_back(Abc(OP_GETTABLE, 2, 1, RKASK(0)));
  main.code.push_back(Abc(OP_RETURN, 0, 1, 0));
  return ChunkWriter::Write(main);
}

struct WorstCase {
  const char *name;
  std::function<std::string()> file;
};

// A failure names its case, not the bytes of its parameter.
void PrintTo(const WorstCase &worst, std::ostream *out) {
  *out << worst.name;
}

class ParseGapTest : public SandboxFixture, public ::testing::WithParamInterface<WorstCase> {};

// Each construct of the language that a file can make the parser spend
// long on, at the file's cap: whether the run reads it, stops it at a bound
// or refuses it, no one step between two looks at the clock goes on longer
// than its promised bound, and nothing outruns the program's stack.
TEST_P(ParseGapTest, NoStepIsOutOfTheClocksReach) {
  const std::string file = GetParam().file();
  ASSERT_LE(file.size(), kMaterialFileBytes);
  UseMaterialText(file);
  GapClock::Reset();
  std::string why;

  ASSERT_TRUE(OnTheProgramsStack([&] { why = Run(GapClock::Now); }));

  std::printf("[      gap ] %s: %.1f ms the longest step, %s\n", GetParam().name,
              1000 * GapClock::s_longest, why.empty() ? "read" : why.substr(0, 100).c_str());
  EXPECT_LT(GapClock::s_longest, kLongestStepSeconds) << why.substr(0, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Constructs, ParseGapTest,
    ::testing::Values(
        // A loop's end closes every break in it at once.
        WorstCase{"Breaks",
                  [] {
                    return "local x = false\nwhile x do\n" +
                           Repeat("if x then break end\n", kLuasPendingGotos - 100) + "end\n" +
                           kTable;
                  }},
        // So does a label every goto that waits for it, and a block's end
        // every goto that leaves it, with the labels of the block around it:
        // 3,000 of each, 9 million names matched, in one step but for the
        // parser's own looks at the clock.
        WorstCase{"GotosToOneLabel",
                  [] {
                    return "do\n" + Repeat("goto z\n", kLuasPendingGotos - 100) + "::z::\nend\n" +
                           kTable;
                  }},
        WorstCase{"GotosOutOfABlockPastManyLabels",
                  [] {
                    // Never run: the gotos jump back, each a loop.
                    return "if false then\n" + Labels(3000) + "do\n" +
                           Repeat("goto a2999\n", 3000) + "end\nend\n" + kTable;
                  }},
        WorstCase{"GotosWaitingForManyLabels",
                  [] {
                    return "do\n" + Repeat("goto z\n", 3000) + Labels(3000) + "::z::\nend\n" +
                           kTable;
                  }},
        WorstCase{"LabelsInOneBlock", [] { return "do\n" + Labels(4000) + "end\n" + kTable; }},
        WorstCase{"NestedFunctions",
                  [] {
                    return UpToTheCap("",
                                      "do\n" + Repeat("local function f()\n", 90) +
                                          Repeat("end\n", 90) + "end\n",
                                      kTable);
                  }},
        WorstCase{"NamesThroughNestedFunctions", NamesThroughNestedFunctions},
        WorstCase{"ConcatenationChains",
                  [] {
                    return UpToTheCap("local a = 'a'\n", "x = a" + Repeat(" .. a", 190) + "\n",
                                      kTable);
                  }},
        // A test and a jump for each operand: as many as one jump can reach
        // past.
        WorstCase{"AndChain",
                  [] {
                    return "local a = 1\nlocal x = a" + Repeat(" and a", kLuasJumpReach / 2 - 100) +
                           "\n" + kTable;
                  }},
        WorstCase{"OrChain",
                  [] {
                    return "local a = 1\nlocal x = a" + Repeat(" or a", kLuasJumpReach / 2 - 100) +
                           "\n" + kTable;
                  }},
        WorstCase{"NestedConstructors",
                  [] {
                    return UpToTheCap("local t\n",
                                      "t = " + Repeat("{", 190) + Repeat("}", 190) + "\n", kTable);
                  }},
        WorstCase{"FlatConstructor",
                  [] { return UpToTheCap("local t = {", "1,", "}\n" + kTable); }},
        WorstCase{
            "ManyLocals",
            [] { return UpToTheCap("", "do local " + Numbered("a%d,", 199) + "z end\n", kTable); }},
        WorstCase{"DistinctConstants",
                  [] {
                    return "local t = {" + Numbered("%d.5,", 200000, kMaterialFileBytes - 100) +
                           "}\n" + kTable;
                  }},
        WorstCase{"NumbersThatLuasHashPutsInOnePlace", CollidingNumbers},
        WorstCase{"NumbersTooSmallForLuasHashToTellApart",
                  [] {
                    return "local t = {" + Numbered("%de-300,", 200000, kMaterialFileBytes - 100) +
                           "}\n" + kTable;
                  }},
        WorstCase{"StringsThatLuasHashPutsInOnePlace", CollidingLongStrings},
        WorstCase{"APrecompiledChunkAtTheCap", ChunkOfMoves},
        WorstCase{"AnErrorNamedThroughAChunkAtTheCap", ChunkOfKeysKeyedByTheOneBefore},
        // A "not" walks the jump lists of what it negates, which stay with
        // it: 196 of them over an "and" chain as long as a jump can reach.
        WorstCase{"NotsOverAnAndChain",
                  [] {
                    return "local a = 1\nlocal x = " + Repeat("not ", 196) + "(a" +
                           Repeat(" and a", kLuasJumpReach / 2 - 100) + ")\n" + kTable;
                  }},
        // Tables kept and tables dropped, until the heap is at the cap: each
        // allocation there once made a full collection.
        WorstCase{"TheHeapKeptAtTheCap",
                  [] {
                    return "local keep, n = {}, 0\n"
                           "while true do n = n + 1; keep[n] = {{}, {}, {}}; local g = {} end\n" +
                           kTable;
                  }},
        WorstCase{"StringsMadeAtTheCap",
                  [] {
                    return "local keep, n = {}, 0\n"
                           "while true do n = n + 1; keep[n] = {}; local g = 'x' .. n end\n" +
                           kTable;
                  }}),
    CaseName<WorstCase>);

using ParseBoundsTest = SandboxFixture;

// An error names the value it is about by working back through the code,
// one register to the one it came from: 120,000 instructions, each keyed by
// the register that the one before set, and at the end an error that names
// its value. The search stops short of the program's stack, and a name it
// could not find is "?", as Lua writes one.
TEST_F(ParseBoundsTest, ANameIsSearchedForNoDeeperThanTheStackAllows) {
  UseMaterialText(ChunkOfKeysKeyedByTheOneBefore());
  std::string why;

  size_t used = 0;
  ASSERT_TRUE(OnTheProgramsStack([&] { why = Refused(); }, &used));

  EXPECT_EQ(why, "built:1: attempt to index field '?' (a nil value)");
  EXPECT_LT(used, kProgramsStackBytes / 4);
}

struct QuoteCase {
  const char *name;
  std::string file;
  std::string said;
};

class QuotedTextTest : public SandboxFixture, public ::testing::WithParamInterface<QuoteCase> {};

// Lua's messages quote the file's own text: at most its first 40 bytes, and
// how many more there were.
TEST_P(QuotedTextTest, QuotesItsStartAndSaysWhatWasLeftOut) {
  UseMaterialText(GetParam().file);

  EXPECT_EQ(Refused(), "data/DefaultMaterial.mat.lua:" + GetParam().said);
}

const std::string kLong(300000, 'n');
const std::string kQuoted = std::string(40, 'n') + "... (299960 more bytes)";

INSTANTIATE_TEST_SUITE_P(
    Names, QuotedTextTest,
    ::testing::Values(
        QuoteCase{"AFieldOf300000Bytes", "local t = {}\nt['" + kLong + "'].x = 1",
                  "2: attempt to index field '" + kQuoted + "' (a nil value)"},
        QuoteCase{"AFieldOfExactly40Bytes", "local t = {}\nt['" + std::string(40, 'f') + "'].x = 1",
                  "2: attempt to index field '" + std::string(40, 'f') + "' (a nil value)"},
        QuoteCase{"AFieldOf41Bytes", "local t = {}\nt['" + std::string(41, 'f') + "'].x = 1",
                  "2: attempt to index field '" + std::string(40, 'f') +
                      "... (1 more bytes)' (a nil value)"},
        QuoteCase{"AGlobal", kLong + "()",
                  "1: attempt to call global '" + kQuoted + "' (a nil value)"},
        QuoteCase{"ALocal", "local " + kLong + "\nreturn " + kLong + ".x",
                  "2: attempt to index local '" + kQuoted + "' (a nil value)"},
        // Never inside a character: é is two bytes, the 40th and the 41st.
        QuoteCase{"NotInsideACharacter",
                  "local t = {}\nt['" + std::string(39, 'c') + "\xC3\xA9" + "tail'].x = 1",
                  "2: attempt to index field '" + std::string(39, 'c') +
                      "... (6 more bytes)' (a nil value)"},
        QuoteCase{"ARepeatedLabel", "::" + kLong + ":: ::" + kLong + "::",
                  "1: label '" + kQuoted + "' already defined on line 1"},
        QuoteCase{"AGotoWithoutItsLabel", "goto " + kLong,
                  "1: no visible label '" + kQuoted + "' for <goto> at line 1"},
        QuoteCase{"AGotoIntoTheScopeOfALocal",
                  "do goto " + std::string(200000, 'g') + "\nlocal " + std::string(200000, 'l') +
                      " = 1\n::" + std::string(200000, 'g') + "::\nreturn 1 end",
                  "4: <goto " + std::string(40, 'g') +
                      "... (199960 more bytes)> at line 1 jumps into the scope of local '" +
                      std::string(40, 'l') + "... (199960 more bytes)'"}),
    CaseName<QuoteCase>);

// Source nested as deep as Lua's parser allows, each construct that nests:
// read on the program's stack, well inside it; and one level deeper,
// refused in Lua's words.
struct NestingCase {
  const char *name;
  std::string before, after;
  std::string inner;
};

class DeepestNestingTest : public SandboxFixture,
                           public ::testing::WithParamInterface<NestingCase> {};

std::string Nested(const NestingCase &c, int depth) {
  return "local a, t = 1, {}\nlocal x = " + Repeat(c.before, depth) + c.inner +
         Repeat(c.after, depth) + "\n" + kTable;
}

TEST_P(DeepestNestingTest, IsReadWellInsideTheStackAndOneLevelMoreIsRefused) {
  // The deepest that Lua's parser reads, found by trying.
  int read = 0, refused = 400;
  while (refused - read > 1) {
    const int depth = (read + refused) / 2;
    UseMaterialText(Nested(GetParam(), depth));
    (Run().empty() ? read : refused) = depth;
  }
  UseMaterialText(Nested(GetParam(), read));
  std::string why = "not run";
  size_t used = 0;
  ASSERT_TRUE(OnTheProgramsStack([&] { why = Run(); }, &used));
  EXPECT_EQ(why, "");
  std::printf("[    stack ] %s: %d levels, %zu KiB of the %zu KiB stack\n", GetParam().name, read,
              used / 1024, kProgramsStackBytes / 1024);
  EXPECT_LT(used, kProgramsStackBytes / 2);

  // The limit is the parser's own, of its C levels.
  UseMaterialText(Nested(GetParam(), read + 1));
  why = Refused();
  EXPECT_NE(why.find("C levels (limit is 200)"), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(
    Constructs, DeepestNestingTest,
    ::testing::Values(NestingCase{"Parentheses", "(", ")", "a"},
                      NestingCase{"Constructors", "{", "}", "a"},
                      NestingCase{"Calls", "(function(...) return ... end)(", ")", "a"},
                      NestingCase{"Indices", "t[", "]", "a"}, NestingCase{"Nots", "not ", "", "a"},
                      NestingCase{"Powers", "a ^ ", "", "a"},
                      NestingCase{"Concatenations", "a .. ", "", "a"},
                      NestingCase{"Functions", "function() return ", " end", "a"},
                      NestingCase{"Blocks", "function() do local y = ", " end end", "a"}),
    CaseName<NestingCase>);

} // namespace
