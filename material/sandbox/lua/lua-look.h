/* The sandbox's look at its clock from inside the parser's loops whose
   length the file decides (lparser.c: the names looked up, the labels and
   gotos matched; lcode.c: the jump lists walked), so that no one step of a parse is out of the
   clock's reach. Set by the sandbox while it parses a material, NULL otherwise; called once every
   MYGAME_LOOK_STEPS steps, and may raise an error. Defined in the parser (Lua.cmake). */
#ifndef MYGAME_LUA_LOOK_H
#define MYGAME_LUA_LOOK_H

struct lua_State;

#define MYGAME_LOOK_STEPS 4096
extern void (*mygame_parselook)(struct lua_State *L);
extern unsigned mygame_parsesteps;

#endif
