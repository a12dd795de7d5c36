/*
 * Runs one chunk in either of two Luas linked into the same program and compares what came of it.
 * RunIn reaches a Lua through a table of function pointers, so both go through the same steps:
 * load, dump the code, run under a budget, write the results as text. The allocator and the count
 * hook keep their tallies in s_run, which RunIn resets, so two runs must not overlap. Difference
 * then takes the two outcomes and returns an empty string where it finds nothing to report.
 */
#include "stock/StockLua.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <lauxlib.h>

// Stock Lua's API, as much as the harness uses, by its renamed symbols.
lua_State *stock_lua_newstate(lua_Alloc allocate, void *userData);
void stock_lua_close(lua_State *state);
int stock_luaL_loadbufferx(lua_State *state, const char *text, size_t size, const char *name,
                           const char *mode);
int stock_lua_dump(lua_State *state, lua_Writer writer, void *data);
int stock_lua_pcallk(lua_State *state, int arguments, int results, int handler, int context,
                     lua_CFunction continuation);
int stock_lua_gettop(lua_State *state);
void stock_lua_settop(lua_State *state, int top);
int stock_lua_type(lua_State *state, int index);
const char *stock_lua_tolstring(lua_State *state, int index, size_t *length);
lua_Number stock_lua_tonumberx(lua_State *state, int index, int *isNumber);
int stock_lua_toboolean(lua_State *state, int index);
int stock_lua_next(lua_State *state, int index);
void stock_lua_pushnil(lua_State *state);
void stock_lua_pushvalue(lua_State *state, int index);
const char *stock_lua_pushstring(lua_State *state, const char *text);
int stock_lua_sethook(lua_State *state, lua_Hook hook, int mask, int count);
int stock_lua_error(lua_State *state);
int stock_lua_checkstack(lua_State *state, int room);
int stock_lua_gc(lua_State *state, int what, int data);
}

// The tables below fill this by position, so the order of members must match theirs. Some
// neighbours share a signature, such as type, toboolean and next, and a swap among those would
// still compile. The x and k forms are used because the plain lua_pcall, lua_tonumber and
// luaL_loadbuffer are macros in Lua 5.2 and have no address.
struct LuaApi {
  lua_State *(*newstate)(lua_Alloc, void *);
  void (*close)(lua_State *);
  int (*load)(lua_State *, const char *, size_t, const char *, const char *);
  int (*dump)(lua_State *, lua_Writer, void *);
  int (*pcall)(lua_State *, int, int, int, int, lua_CFunction);
  int (*gettop)(lua_State *);
  void (*settop)(lua_State *, int);
  int (*type)(lua_State *, int);
  const char *(*tolstring)(lua_State *, int, size_t *);
  lua_Number (*tonumber)(lua_State *, int, int *);
  int (*toboolean)(lua_State *, int);
  int (*next)(lua_State *, int);
  void (*pushnil)(lua_State *);
  void (*pushvalue)(lua_State *, int);
  const char *(*pushstring)(lua_State *, const char *);
  int (*sethook)(lua_State *, lua_Hook, int, int);
  int (*error)(lua_State *);
  int (*checkstack)(lua_State *, int);
  int (*gc)(lua_State *, int, int);
};

namespace {

const LuaApi kChanged = {lua_newstate,  lua_close,  luaL_loadbufferx, lua_dump,      lua_pcallk,
                         lua_gettop,    lua_settop, lua_type,         lua_tolstring, lua_tonumberx,
                         lua_toboolean, lua_next,   lua_pushnil,      lua_pushvalue, lua_pushstring,
                         lua_sethook,   lua_error,  lua_checkstack,   lua_gc};
const LuaApi kStock = {stock_lua_newstate,  stock_lua_close,     stock_luaL_loadbufferx,
                       stock_lua_dump,      stock_lua_pcallk,    stock_lua_gettop,
                       stock_lua_settop,    stock_lua_type,      stock_lua_tolstring,
                       stock_lua_tonumberx, stock_lua_toboolean, stock_lua_next,
                       stock_lua_pushnil,   stock_lua_pushvalue, stock_lua_pushstring,
                       stock_lua_sethook,   stock_lua_error,     stock_lua_checkstack,
                       stock_lua_gc};

// The test's bounds, the same for both Luas.
const size_t kMemoryCap = size_t{32} * 1024 * 1024;
// The outermost table is at depth 0, so four levels are written and a fifth is "{...}". This also
// ends the walk of a table that holds itself.
const int kDeepest = 4;
const size_t kMostEntries = 64;

// One run at a time: what the hook and the allocator count.
struct Run {
  // Kept here because the hook is handed a state but not the table of functions that goes with it.
  const LuaApi *lua;
  long budgetThousands;
  long thousands;
  bool outOfBudget;
  // Bytes now allocated through Allocate.
  size_t held;
  bool outOfMemory;
};
Run s_run;

void *Allocate(void *, void *block, size_t oldSize, size_t newSize) {
  // For a new block Lua 5.2 passes the kind of object in oldSize, not a size, so it must count as
  // zero.
  const size_t oldBytes = block ? oldSize : 0;
  if (newSize == 0) {
    std::free(block);
    s_run.held -= oldBytes;
    return nullptr;
  }
  // Only growth is refused, as Lua takes it that shrinking a block cannot fail. With 100 bytes
  // held, growing a block from 40 to 60 is judged as 100 - 40 + 60 = 120.
  if (newSize > oldBytes && s_run.held - oldBytes + newSize > kMemoryCap) {
    // Stays set for the rest of the run, even if Lua collects garbage, asks again and succeeds.
    s_run.outOfMemory = true;
    return nullptr;
  }
  void *grown = std::realloc(block, newSize);
  // When realloc fails the old block is still alive, so the tally must stay as it was.
  if (grown)
    s_run.held = s_run.held - oldBytes + newSize;
  return grown;
}

// Called once per 1000 instructions: a budget of 2000 stops the chunk at about two million. The
// error jumps out to RunIn's pcall and does not return, so keep objects with destructors out of
// this function.
void CountThousand(lua_State *state, lua_Debug *) {
  if (++s_run.thousands < s_run.budgetThousands)
    return;
  s_run.outOfBudget = true;
  s_run.lua->pushstring(state, "the test's budget spent");
  s_run.lua->error(state);
}

int WriteCode(lua_State *, const void *bytes, size_t size, void *code) {
  static_cast<std::string *>(code)->append(static_cast<const char *>(bytes), size);
  // Zero tells dump to go on; another value would end it.
  return 0;
}

std::string Number(lua_Number number) {
  // printf may write a NaN with a sign, which would make two NaNs look different.
  if (std::isnan(number))
    return "nan";
  char text[64];
  // 17 digits tell any two doubles apart: 0.1 is written 0.10000000000000001.
  std::snprintf(text, sizeof(text), "%.17g", number);
  return text;
}

// The value at `index`, written out; a table's entries sorted by their text.
std::string Written(const LuaApi &lua, lua_State *state, int index, int depth) {
  switch (lua.type(state, index)) {
  case LUA_TNIL:
    return "nil";
  case LUA_TBOOLEAN:
    return lua.toboolean(state, index) ? "true" : "false";
  case LUA_TNUMBER:
    return Number(lua.tonumber(state, index, nullptr));
  case LUA_TSTRING: {
    size_t length = 0;
    const char *text = lua.tolstring(state, index, &length);
    return "'" + std::string(text, length) + "'";
  }
  case LUA_TTABLE: {
    // A key, its value and the key's copy take three slots at this level; a nested table asks for
    // its own.
    if (depth >= kDeepest || !lua.checkstack(state, 4))
      return "{...}";
    // The pushes below would shift a negative index, so it is made absolute: with five values on
    // the stack, -1 becomes 5.
    const int table = index < 0 ? lua.gettop(state) + index + 1 : index;
    std::vector<std::string> entries;
    size_t count = 0;
    lua.pushnil(state);
    while (lua.next(state, table)) {
      // Entries past the limit are still walked, to be counted: 70 entries end in "and 6 more".
      if (++count <= kMostEntries) {
        // A key is written from a copy: tolstring would turn a number key
        // into a string in place, which next cannot take.
        lua.pushvalue(state, -2);
        const std::string key = Written(lua, state, -1, depth + 1);
        lua.settop(state, -2);
        entries.push_back(key + "=" + Written(lua, state, -1, depth + 1));
      }
      // Pops the value and leaves the key on top, where next needs it.
      lua.settop(state, -2);
    }
    // The order that next gives depends on hashing, which may differ between the two Luas.
    std::sort(entries.begin(), entries.end());
    std::string written = "{";
    for (const std::string &entry : entries)
      written += entry + ",";
    if (count > kMostEntries)
      written += "and " + std::to_string(count - kMostEntries) + " more";
    return written + "}";
  }
  default:
    // Functions and the like are told by type number alone, since an address would differ from run
    // to run.
    return "a value of type " + std::to_string(lua.type(state, index));
  }
}

// Whether a message says what only the program's Lua says: a name quoted by
// its start, or one that its search went too deep for.
bool SaysWhatIsMeantToDiffer(const std::string &message) {
  return message.find("more bytes)") != std::string::npos ||
         message.find("'?'") != std::string::npos;
}

} // namespace

const LuaApi &kChangedLua = kChanged;
const LuaApi &kStockLua = kStock;

Outcome RunIn(const LuaApi &lua, const std::string &text, const char *name, long budgetThousands,
              Collector collector) {
  Outcome outcome;
  // Must come before newstate, which already allocates through Allocate.
  s_run = {&lua, budgetThousands, 0, false, 0, false};
  lua_State *state = lua.newstate(Allocate, nullptr);
  if (state == nullptr) {
    outcome.outOfMemory = true;
    return outcome;
  }
  if (collector == Collector::kEager) {
    // A new cycle at once after each, and a whole cycle at each step.
    lua.gc(state, LUA_GCSETPAUSE, 0);
    lua.gc(state, LUA_GCSETSTEPMUL, 1000000);
  }
  // A null mode admits both source text and binary chunks.
  outcome.loaded = lua.load(state, text.data(), text.size(), name, nullptr) == LUA_OK;
  if (!outcome.loaded) {
    const char *why = lua.tolstring(state, -1, nullptr);
    // On a failed load `code` carries the message, which Difference compares. It is copied here
    // because close frees Lua's string.
    outcome.code = why ? why : "(no message)";
    outcome.outOfMemory = s_run.outOfMemory;
    lua.close(state);
    return outcome;
  }
  // Must come before pcall, which takes the function off the stack. Lua 5.2's dump keeps line
  // numbers and names, so these are compared too.
  lua.dump(state, WriteCode, &outcome.code);
  lua.sethook(state, CountThousand, LUA_MASKCOUNT, 1000);
  const int status = lua.pcall(state, 0, LUA_MULTRET, 0, 0, nullptr);
  lua.sethook(state, nullptr, 0, 0);
  outcome.thousands = s_run.thousands;
  outcome.budgetThousands = budgetThousands;
  outcome.outOfBudget = s_run.outOfBudget;
  outcome.outOfMemory = s_run.outOfMemory;
  if (status != LUA_OK) {
    const char *why = lua.tolstring(state, -1, nullptr);
    outcome.result = std::string("error: ") + (why ? why : "(no message)");
  } else {
    // The stack held nothing but the function, so what is on it now are the results: `return 1, 2`
    // gives "1;2;" and no results give "".
    for (int i = 1; i <= lua.gettop(state); ++i)
      outcome.result += Written(lua, state, i, 0) + ";";
  }
  lua.close(state);
  return outcome;
}

std::string Difference(const Outcome &changed, const Outcome &stock, bool sameCode) {
  // A run that met the memory cap settles nothing, so no difference is reported.
  if (changed.outOfMemory || stock.outOfMemory)
    return "";
  if (changed.loaded != stock.loaded)
    return changed.loaded ? "stock Lua did not load it: " + stock.code
                          : "the program's Lua did not load it: " + changed.code;
  if (!changed.loaded)
    return changed.code == stock.code || SaysWhatIsMeantToDiffer(changed.code)
               ? ""
               : "they refused it with other words: " + changed.code + " | " + stock.code;
  if (sameCode && changed.code != stock.code)
    return "the code that each made differs";
  // One that ran to its end well within the budget, where the other spent
  // it: not a matter of a few instructions more or less.
  if (changed.outOfBudget != stock.outOfBudget) {
    const Outcome &ended = changed.outOfBudget ? stock : changed;
    // With a budget of 2000, an end after 300 thousand instructions is reported, while one after
    // 1500 is taken as too close to call.
    if (ended.thousands < ended.budgetThousands / 2)
      return changed.outOfBudget
                 ? "the program's Lua ran on where stock Lua ended: " + stock.result
                 : "stock Lua ran on where the program's Lua ended: " + changed.result;
    return "";
  }
  // Both were stopped midway, so there are no final results to compare.
  if (changed.outOfBudget)
    return "";
  if (changed.result != stock.result && !SaysWhatIsMeantToDiffer(changed.result))
    return "they did other things: " + changed.result + " | " + stock.result;
  return "";
}
