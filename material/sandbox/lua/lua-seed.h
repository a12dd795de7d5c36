/* Included ahead of Lua's lstate.c in the native trees (MYGAME_LUA_REPLAYABLE_SEED): the seed
   that Lua mixes into its hashes, and the program into its numbers' (Lua.cmake), is
   MYGAME_LUA_SEED's when the environment names one, so that a fuzzer's run, with the
   addresses that Lua mixes in held still too (tests/fuzz/run), is the same each time for its
   seed. Otherwise it is Lua's own, the time. The program's own build is Lua's. */
#include <stdlib.h>
#include <time.h>

static unsigned int mygame_makeseed(void) {
  const char *seed = getenv("MYGAME_LUA_SEED");
  return seed != NULL && *seed != '\0' ? (unsigned int)strtoul(seed, NULL, 10)
                                       : (unsigned int)time(NULL);
}
#define luai_makeseed() mygame_makeseed()
