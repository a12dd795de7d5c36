#pragma once

// The program's Lua held to stock Lua 5.2.4 by difference: a chunk is run in
// each, from its text, in a state of its own with no library, and what each
// did is compared. Both are built natively from the same source; stock Lua's
// symbols carry the prefix stock_ (CMakeLists.txt). The program's changes
// to Lua (material/sandbox/lua/Lua.cmake) mend faults and bound costs, and
// keep to stock Lua's meaning; what they are meant to change is the list
// below, and nothing else may differ.
//
// Stock here is Lua 5.2.4 with the mends of Lua's own faults that the
// program's Lua carries, each made for both by mygame_mend_stock_lua in
// material/sandbox/lua/Lua.cmake, their one list: they mend Lua, and are not
// what is compared; a fault of stock Lua's, under the sanitizers that watch
// the whole process, would be reported as the program's. Now one: the token
// read after a function's end, which kept a string that the collector then
// freed.
//
// What is meant to differ, each shown by a test of its own
// (tests/native/StockLuaTest.cpp):
//   - The quoted names' cut: a name, key or token of more than 40 bytes in
//     a message is quoted by its start and how many bytes were left out.
//   - The refusals: a name that the debug interface would find only
//     deeper than 32 instructions back is '?'; the sandbox's own bounds
//     (instructions, time, memory, the check of a precompiled chunk) are
//     the sandbox's, not Lua's, and are not run here.
//   - The generic for's mend: the values past a generic for's three are
//     dropped, where stock Lua left their registers taken: the code
//     differs, what it does does not.

#include <string>

extern "C" {
#include <lua.h>
}

struct LuaApi;
extern const LuaApi &kChangedLua;
extern const LuaApi &kStockLua;

// What one Lua did with a chunk's text.
struct Outcome {
  bool loaded = false;
  // lua_dump of the loaded chunk, or why it did not load.
  std::string code;
  // The test's own bounds on the run, which the two Luas share: an
  // instruction budget and a memory cap. A run that met one says nothing of
  // its meaning.
  bool outOfBudget = false;
  bool outOfMemory = false;
  // The instructions that the run took, and that it could have taken,
  // counted a thousand at a time.
  long thousands = 0;
  long budgetThousands = 0;
  // The values returned, each written out (a table's entries in the order
  // of their text, so that the order of a hash does not count), or the
  // error's message.
  std::string result;
};

// How the run's collector works: Lua's own pace, or a whole cycle at each
// of its steps, so that what is left to be collected is at once (and a
// read of it, after, is a read of freed memory).
enum class Collector { kLuas, kEager };

// The run's budget is so many thousand instructions.
Outcome RunIn(const LuaApi &lua, const std::string &text, const char *name = "=chunk",
              long budgetThousands = 2000, Collector collector = Collector::kLuas);

// How the two outcomes differ, or empty when they agree in all that they
// must. `sameCode`: the code that each loaded must be the same, byte for
// byte; without it only what each did is held (for text that may hold a
// generic for of more than three values).
std::string Difference(const Outcome &changed, const Outcome &stock, bool sameCode);
