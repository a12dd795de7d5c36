// The program's Lua held to stock Lua 5.2.4 (stock/StockLua.h): for
// each program of the table, the same code and the same results from both;
// and each change that is meant to differ, shown differing as it is meant to.

#include "stock/StockLua.h"
#include "chunks/Chunk.h"
#include "support/CaseName.h"
#include "support/Repeat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Program {
  const char *name;
  std::string text;
};

class SameAsStockTest : public ::testing::TestWithParam<Program> {};

// Every construct that the program's changes touch: the same code, byte for
// byte, and the same values, error messages included.
TEST_P(SameAsStockTest, MakesTheSameCodeAndDoesTheSame) {
  const Outcome changed = RunIn(kChangedLua, GetParam().text);
  const Outcome stock = RunIn(kStockLua, GetParam().text);

  EXPECT_EQ(Difference(changed, stock, true), "");
  // Each program runs to its end, so that what it does is compared.
  EXPECT_TRUE(changed.loaded && !changed.outOfBudget && !changed.outOfMemory) << changed.code;
  EXPECT_FALSE(changed.result.empty());
}

// Strings of 41 bytes that differ only where stock Lua's hash does not look
// (every other byte of so long a string): keys that share one chain there.
std::string StringsThatShareStockLuasHash() {
  std::string text = "local t = {}\n";
  for (int k = 0; k < 64; ++k) {
    std::string s(41, 'x');
    for (int bit = 0; bit < 6; ++bit)
      s[1 + 2 * bit] = (k >> bit) & 1 ? 'y' : 'x';
    text += "t['" + s + "'] = " + std::to_string(k) + "\n";
  }
  return text +
         "local s = 0\nfor k = 0, 63 do s = s + k end\n"
         "return t['x" +
         std::string(40, 'x') + "'], t['xy" + std::string(39, 'x') + "'], s";
}

INSTANTIATE_TEST_SUITE_P(
    Constructs, SameAsStockTest,
    ::testing::Values(
        // Gotos and labels, and the blocks around them.
        Program{"ABackwardGotoInOneBlock",
                "local n = 0\n::top::\nn = n + 1\nif n < 5 then goto top end\nreturn n"},
        // A goto beside its label, closed as it is read.
        Program{"ABackwardGotoBesideItsLabel",
                "local n = 0\ndo\n  ::top::\n  n = n + 1\n  if n >= 5 then goto out end\n  "
                "goto top\nend\n::out::\nreturn n"},
        Program{"TheContinueIdiom", "local s = 0\nfor i = 1, 10 do\n  if i % 2 == 0 then goto "
                                    "continue end\n  s = s + i\n  ::continue::\nend\nreturn s"},
        Program{"AGotoOutOfNestedLoops",
                "local found\nfor i = 1, 5 do\n  for j = 1, 5 do\n    if i * j == 12 then found "
                "= i .. 'x' .. j goto done end\n  end\nend\n::done::\nreturn found"},
        Program{"GotosInNestedBlocks",
                "local i, trace = 0, ''\n::a:: do\n  i = i + 1\n  do trace = trace .. i if i < 3 "
                "then goto a end end\nend\ndo goto b end\ntrace = 'skipped'\n::b::\nreturn "
                "trace, i"},
        Program{"ManyGotosToOneLabel", "local n = 0\ndo\n" +
                                           Repeat("n = n + 1 if n > 100 then goto out end\n", 200) +
                                           "::out::\nend\nreturn n"},
        Program{"AGotoThatClosesAnUpvalue",
                "local fs = {}\nlocal i = 1\n::again:: do\n  local x = i * 10\n  fs[i] = "
                "function() return x end\n  i = i + 1\n  if i <= 3 then goto again end\nend\n"
                "return fs[1](), fs[2](), fs[3]()"},
        // Breaks, and the jumps of and/or chains.
        Program{"Breaks",
                "local t = {}\nfor i = 1, 10 do if i > 5 then break end t[#t + 1] = i end\nlocal "
                "n = 0\nwhile true do n = n + 1 if n == 7 then break end end\nrepeat local m = n "
                "n = n - 1 if m < 3 then break end until false\nreturn #t, n"},
        Program{"AndOrChains",
                "local a, b, c = 1, nil, false\nreturn a and b or c, a or b and c, (a and (b or "
                "c)) or 7, not (a and b), b or c or a, a and 2 and 3 and 4"},
        Program{"ALongAndChain", "local a = 1\nlocal x = a" + Repeat(" and a", 3000) +
                                     "\nlocal y = nil" + Repeat(" or nil", 3000) +
                                     " or 'last'\nreturn x, y"},
        Program{"NotsOverAChain",
                "local a = 1\nreturn " + Repeat("not ", 20) + "(a" + Repeat(" and a", 100) + ")"},
        Program{"ComparisonsInConditions",
                "local r = {}\nfor i = 1, 6 do\n  if i < 3 and i ~= 2 or i >= 5 then r[#r + 1] = "
                "i end\nend\nreturn r[1], r[2], r[3], r[4]"},
        // Concatenation, nested functions, locals and upvalues, varargs.
        Program{"Concatenation", "local a = 'a'\nreturn a .. 1 .. 'b' .. 2.5 .. (a .. a) .. a" +
                                     Repeat(" .. a", 100)},
        Program{"ClosuresAndUpvalues",
                "local function counter()\n  local n = 0\n  return function() n = n + 1 return n "
                "end\nend\nlocal c1, c2 = counter(), counter()\nc1() c1()\nreturn c1(), c2()"},
        Program{"NestedFunctions",
                "local function f(x)\n  local function g(y)\n    local function h(z) return x + "
                "y + z end\n    return h(3)\n  end\n  return g(2)\nend\nreturn f(1)"},
        Program{"Varargs",
                "local function f(...) local a, b = ... return select and 0 or b, ... end\nreturn "
                "f(1, 2, 3)"},
        Program{"AGenericForOfThreeValues",
                "local function step(limit, i) if i < limit then return i + 1 end end\nlocal s = "
                "0\nfor i in step, 4, 0 do s = s + i end\nreturn s"},
        Program{"ManyLocals", "local " + Repeat("a,", 150) + "b = 1\nreturn b"},
        // Constructors.
        Program{"Constructors",
                "local t = {1, 2, 3, [10] = 'x', a = {b = {c = 1}}, 4, 5, n = nil}\nreturn #t, "
                "t[10], t.a.b.c, t[4]"},
        Program{"AConstructorOfManyItems",
                "local t = {" + Repeat("1, ", 600) + "x = 2}\nreturn #t, t.x"},
        // Number keys: -0 and 0 are one, integers written as floats are the
        // integers, NaN is no key at all.
        Program{"MinusZeroAndZeroAreOneKey",
                "local t = {}\nfor i = 1, 8 do t['k' .. i] = i end\nt[-0] = 'minus zero'\n"
                "local u = {[0] = 'zero', [-0] = 'again'}\nreturn t[0], t[-0], u[0]"},
        Program{"IntegersAsFloats", "local t = {}\nt[3] = 'x'\nt[2^53] = 'big'\nreturn t[3.0], "
                                    "t[6 / 2], t[2^53], t[9007199254740992]"},
        Program{"ANaNKey", "local t = {}\nt[0 / 0] = 1\nreturn t"},
        Program{"NumbersOfManyKinds",
                "local t = {[1e300] = 1, [-1e-300] = 2, [0.1] = 3, [1/3] = 4}\nreturn t[1e300], "
                "t[-1e-300], t[0.1], t[1/3], t[0.3]"},
        // Strings that stock Lua's hash puts in one chain.
        Program{"StringsThatShareStockLuasHash", StringsThatShareStockLuasHash()},
        // Errors, with their names.
        Program{"AnErrorNamesAGlobal", "return undefined_function()"},
        Program{"AnErrorNamesAField", "local t = {}\nreturn t.a.b"},
        Program{"AnErrorNamesALocal", "local l\nreturn l + 1"},
        Program{"AnErrorOfAComparison", "return {} < 1"}),
    CaseName<Program>);

// What is meant to differ (StockLua.h), each shown.

// A name of more than 40 bytes is quoted by its start and what was left out.
// Stock Lua carries the mends of Lua's own faults that the program's Lua
// does (StockLua.h): a long name read after a function's end, with a
// collector that frees what it can at once, is read from a string that is
// alive, in both.
TEST(StockMendsTest, ALongNameAfterAFunctionsEndIsReadAlive) {
  const std::string name(60, 'n');
  const std::string text =
      "local function f() end " + name + " = 1 local t = {" + name + " = 2} return t." + name;
  for (const LuaApi *lua : {&kChangedLua, &kStockLua}) {
    const Outcome outcome = RunIn(*lua, text, "=chunk", 2000, Collector::kEager);
    EXPECT_TRUE(outcome.loaded) << outcome.code;
    EXPECT_EQ(outcome.result, "2;");
  }
}

TEST(MeantToDifferTest, ALongNameIsQuotedByItsStart) {
  const std::string text = "local t = {}\nreturn t['" + std::string(300, 'n') + "'].x";
  const Outcome changed = RunIn(kChangedLua, text);
  const Outcome stock = RunIn(kStockLua, text);

  EXPECT_EQ(changed.result, "error: chunk:2: attempt to index field '" + std::string(40, 'n') +
                                "... (260 more bytes)' (a nil value)");
  EXPECT_EQ(stock.result,
            "error: chunk:2: attempt to index field '" + std::string(300, 'n') + "' (a nil value)");
  EXPECT_EQ(Difference(changed, stock, true), "");
}

// A value named only through more than 32 instructions back is '?': the
// search is cut where stock Lua's goes on (and, through a chunk of enough of
// them, overflows the stack). The key of a field, moved through 40
// registers from its constant, names the field for stock Lua.
TEST(MeantToDifferTest, ANameSearchedDeeperThan32IsAQuestionMark) {
  ChunkFunction main;
  main.stack = 45;
  main.constants = {ChunkConstant::Text("deep"), ChunkConstant::Text("x")};
  main.code = {Abc(OP_NEWTABLE, 0, 0, 0), Abx(OP_LOADK, 1, 0)};
  for (int r = 2; r <= 41; ++r)
    main.code.push_back(Abc(OP_MOVE, r, r - 1, 0));
  main.code.push_back(Abc(OP_GETTABLE, 42, 0, 41));
  main.code.push_back(Abc(OP_GETTABLE, 43, 42, RKASK(1)));
  main.code.push_back(Abc(OP_RETURN, 0, 1, 0));
  const std::string chunk = ChunkWriter::Write(main);

  const Outcome changed = RunIn(kChangedLua, chunk);
  const Outcome stock = RunIn(kStockLua, chunk);

  EXPECT_EQ(changed.result, "error: built:1: attempt to index field '?' (a nil value)");
  EXPECT_EQ(stock.result, "error: built:1: attempt to index field 'deep' (a nil value)");
  EXPECT_EQ(Difference(changed, stock, true), "");
}

// A generic for's values past its three are dropped: other code, that does
// the same.
TEST(MeantToDifferTest, AGenericForsValuesPastThreeAreDropped) {
  const std::string text = "local function step(limit, i) if i < limit then return i + 1 end "
                           "end\nlocal s = 0\nfor i in step, 4, 0, 'extra', 'more' do s = s + i "
                           "end\nreturn s";
  const Outcome changed = RunIn(kChangedLua, text);
  const Outcome stock = RunIn(kStockLua, text);

  EXPECT_NE(changed.code, stock.code);
  EXPECT_EQ(changed.result, "10;");
  EXPECT_EQ(Difference(changed, stock, false), "");
  EXPECT_NE(Difference(changed, stock, true), "");
}

// The judge of the difference, shown a near miss: outcomes that differ in
// one value are told apart.
TEST(MeantToDifferTest, OutcomesThatDifferInOneValueAreToldApart) {
  const Outcome one = RunIn(kChangedLua, "return 1, 2, {a = 3}");
  const Outcome other = RunIn(kStockLua, "return 1, 2, {a = 4}");

  EXPECT_NE(Difference(one, other, false), "");
  EXPECT_EQ(Difference(one, RunIn(kStockLua, "return 1, 2, {a = 3}"), false), "");
}

} // namespace
