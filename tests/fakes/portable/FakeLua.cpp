// Stands in for the Lua library's luaL_newstate, so that a test can make the
// state fail to start; otherwise it makes the state as the library does. The
// unit tests link with --wrap=luaL_newstate, which sends every call of
// luaL_newstate here (__wrap_luaL_newstate) and leaves lauxlib's in place;
// so with strcoll, whose calls are counted.
#include "portable/FakeLua.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace FakeLua {
bool failNewState = false;
int newStateCalls = 0;
size_t heldBytes = 0;
size_t peakHeldBytes = 0;
int strcollCalls = 0;
} // namespace FakeLua

namespace {

// A last stop for the machine's sake, should the program's own cap fail: far
// past it, so that a test sees the state hold more than it may.
const size_t kSafetyLimit = size_t{1} << 30;

// Freed blocks are overwritten and held back for a while before they go to
// the heap, so that a pointer kept into memory that Lua has collected reads
// as garbage instead of its old text, and the block is not handed out again
// at once.
void *s_quarantine[4096] = {};
size_t s_nextQuarantined = 0;

void *Allocate(void *, void *block, size_t oldSize, size_t size) {
  // Without a block, oldSize tells the kind of object to be made.
  const size_t oldBytes = block ? oldSize : 0;
  if (size == 0) {
    FakeLua::heldBytes -= oldBytes;
    if (block) {
      std::memset(block, 0xDD, oldSize);
      std::free(s_quarantine[s_nextQuarantined]);
      s_quarantine[s_nextQuarantined] = block;
      s_nextQuarantined = (s_nextQuarantined + 1) % 4096;
    }
    return nullptr;
  }
  if (size > oldBytes && FakeLua::heldBytes + (size - oldBytes) > kSafetyLimit)
    return nullptr;
  void *result = std::realloc(block, size);
  if (result) {
    FakeLua::heldBytes += size - oldBytes;
    FakeLua::peakHeldBytes = std::max(FakeLua::peakHeldBytes, FakeLua::heldBytes);
  }
  return result;
}

int Panic(lua_State *state) {
  ADD_FAILURE() << "Lua panicked: " << (lua_tostring(state, -1) ? lua_tostring(state, -1) : "");
  std::abort();
}

} // namespace

// Every call of strcoll, taken by --wrap=strcoll.
extern "C" int __wrap_strcoll(const char *left, const char *right) {
  ++FakeLua::strcollCalls;
  return std::strcmp(left, right);
}

extern "C" lua_State *__wrap_luaL_newstate(void) {
  ++FakeLua::newStateCalls;
  if (FakeLua::failNewState)
    return nullptr;
  lua_State *state = lua_newstate(Allocate, nullptr);
  if (state)
    lua_atpanic(state, Panic);
  return state;
}
