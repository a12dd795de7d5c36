/* Included ahead of everything else into Lua's virtual machine (lvm.c) only. */
#include <string.h>

/* Lua orders strings with strcoll, once for each zero byte in them. Through
   Wine's C runtime that costs about a microsecond a call, so that comparing
   two strings of 16 MiB of zeros took 15 s in one instruction. The program
   never sets a locale, and in the "C" locale strcmp gives the same order. */
#define strcoll strcmp

/* SETLIST stores into a register that it expects to hold a table; in a
   damaged precompiled chunk it may hold anything. An error, not a write
   through whatever the register holds. */
#define luai_runtimecheck(L, c)                                                                    \
  {                                                                                                \
    if (!(c))                                                                                      \
      luaG_runerror(L, "damaged precompiled chunk: SETLIST on a value that is not a table");       \
  }
