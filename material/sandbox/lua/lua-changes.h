/* Included ahead of everything else into Lua's code generator, debug
   interface, lexer and parser (lcode.c, ldebug.c, llex.c, lparser.c): what the program's changes to
   them share (Lua.cmake says what each change is and why). */
#ifndef MYGAME_LUA_CHANGES_H
#define MYGAME_LUA_CHANGES_H

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "lua-look.h"

/* A step of a loop whose length the file decides. */
#define mygame_step(L)                                                                             \
  {                                                                                                \
    if (mygame_parselook != NULL && ++mygame_parsesteps % MYGAME_LOOK_STEPS == 0)                  \
      mygame_parselook(L);                                                                         \
  }

/* A name, string or token of the file that goes into a message is quoted by
   its first MYGAME_QUOTE_BYTES bytes (never a part of a UTF-8 character),
   with how many more it had: a message that quoted it whole could pass the
   cap on strings, and say only "not enough memory". The cut text is written
   into `room`, of MYGAME_QUOTE_ROOM bytes. */
#define MYGAME_QUOTE_BYTES 40
#define MYGAME_QUOTE_ROOM (MYGAME_QUOTE_BYTES + 48)
static const char *mygame_quote(char *room, const char *text, size_t length) {
  size_t kept = MYGAME_QUOTE_BYTES;
  if (length <= MYGAME_QUOTE_BYTES)
    return text;
  while (kept > 0 && (((unsigned char)text[kept]) & 0xC0) == 0x80)
    kept--;
  memcpy(room, text, kept);
  snprintf(room + kept, MYGAME_QUOTE_ROOM - kept, "... (%lu more bytes)",
           (unsigned long)(length - kept));
  return room;
}

#endif
