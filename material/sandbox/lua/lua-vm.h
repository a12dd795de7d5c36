/* Included ahead of everything else into Lua's virtual machine (lvm.c) only:
   the changes that the program makes to Lua, without editing Lua's files. */
#include <stddef.h>
#include <string.h>

/* Lua orders strings with strcoll, then strlen, once for each zero byte in
   them (l_strcmp, the only user of either in lvm.c). Through Wine's C
   runtime strcoll cost about a microsecond a call, so that comparing two
   strings of 16 MiB of zeros took 15 s in one instruction. The program never
   sets a locale, and in the "C" locale strcoll orders as strcmp does; both
   are done here inline, so that a string of zeros costs a few nanoseconds a
   zero and no single comparison holds the run past its bound. */
static int mygame_strcmp(const char *l, const char *r) {
  while (*l != '\0' && *l == *r) {
    ++l;
    ++r;
  }
  return (int)(unsigned char)*l - (int)(unsigned char)*r;
}

static size_t mygame_strlen(const char *s) {
  const char *end = s;
  while (*end != '\0')
    ++end;
  return (size_t)(end - s);
}

#define strcoll mygame_strcmp
#define strlen mygame_strlen

/* SETLIST stores into a register that it expects to hold a table; in a
   damaged precompiled chunk it may hold anything. An error, not a write
   through whatever the register holds. */
#define luai_runtimecheck(L, c)                                                                    \
  {                                                                                                \
    if (!(c))                                                                                      \
      luaG_runerror(L, "damaged precompiled chunk: SETLIST on a value that is not a table");       \
  }
