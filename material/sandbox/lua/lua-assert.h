/* Included ahead of everything else into every file of Lua in the fuzzer's
   build with Lua's assertions: Lua checks its own invariants (lua_assert,
   check_exp, lua_longassert) only where lua_assert is defined before its
   llimits.h. A function-like definition cannot be given on the command line
   through CMake, which drops it. */
#include <assert.h>
#define lua_assert(c) assert(c)
