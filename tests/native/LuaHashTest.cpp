// What the program's number hash guards against, shown on Lua's own tables.
// The hash mixes a number's bits with a seed that each process takes once
// (material/sandbox/lua/Lua.cmake): without the seed the mixer is a fixed,
// invertible function, and keys can be made that all share one place.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include "lauxlib.h"
#include "lobject.h"
#include "lstate.h"
#include "ltable.h"
#include "lua.h"
}

namespace {

// The mixer of the program's number hash, without its seed.
uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return h;
}

// The inverse of an odd number modulo 2^64, by Newton's steps.
uint64_t Inverse(uint64_t a) {
  uint64_t x = a;
  for (int i = 0; i < 6; ++i)
    x *= 2 - a * x;
  return x;
}

// The bits that the unseeded mixer takes to `h`: each step undone (a shift
// of 33 or more is its own inverse).
uint64_t Unmix(uint64_t h) {
  h ^= h >> 33;
  h *= Inverse(0xC4CEB9FE1A85EC53ULL);
  h ^= h >> 33;
  h *= Inverse(0xFF51AFD7ED558CCDULL);
  h ^= h >> 33;
  return h;
}

// Numbers whose unseeded hashes agree in the 32 bits that a table's place
// is taken from: each keeps its place's bits and differs above them, and is
// a finite number that its text gives back exactly.
std::vector<double> NumbersThatShareOnePlace(size_t count) {
  std::vector<double> numbers;
  for (uint64_t high = 1; numbers.size() < count; ++high) {
    const uint64_t bits = Unmix((high << 32) | 0x2468ACE1u);
    double number;
    std::memcpy(&number, &bits, sizeof(number));
    char text[64];
    std::snprintf(text, sizeof(text), "%.17g", number);
    if (std::isfinite(number) && number != 0 && std::strtod(text, nullptr) == number)
      numbers.push_back(number);
  }
  return numbers;
}

// The longest chain of nodes in a table's hash part, each node's next
// followed from every node that holds a key.
size_t LongestChain(const Table *table) {
  size_t longest = 0;
  for (int i = 0; i < sizenode(table); ++i) {
    size_t length = 0;
    for (const Node *node = gnode(table, i); node && !ttisnil(gkey(node)); node = gnext(node))
      ++length;
    longest = std::max(longest, length);
  }
  return longest;
}

TEST(LuaHashTest, NumbersMadeToShareOnePlaceWithoutTheSeedAreSpreadByIt) {
  const std::vector<double> numbers = NumbersThatShareOnePlace(3000);
  // Without the seed they would all be one chain: the near miss that the
  // seed turns away.
  for (double number : numbers) {
    uint64_t bits;
    std::memcpy(&bits, &number, sizeof(bits));
    ASSERT_EQ(static_cast<uint32_t>(Mix(bits)), 0x2468ACE1u);
  }
  std::string source = "return {";
  char key[64];
  for (double number : numbers) {
    std::snprintf(key, sizeof(key), "[%.17g] = true,", number);
    source += key;
  }
  source += "}";
  lua_State *state = luaL_newstate();
  ASSERT_NE(state, nullptr);
  ASSERT_EQ(luaL_loadbuffer(state, source.data(), source.size(), "=keys"), LUA_OK);
  ASSERT_EQ(lua_pcall(state, 0, 1, 0), LUA_OK) << lua_tostring(state, -1);
  ASSERT_TRUE(lua_istable(state, -1));

  const Table *table = hvalue(state->top - 1);
  EXPECT_GE(sizenode(table), static_cast<int>(numbers.size()));
  EXPECT_LE(LongestChain(table), 12u) << "keys made against the unseeded hash share a chain";
  lua_close(state);
}

} // namespace
