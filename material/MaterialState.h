#pragma once

// The one Lua state: made by the first LoadMaterial (NewMaterialState) and
// kept for the rest of the process. Only the material loader runs Lua in it;
// the tests reach it to start over with no state, or to make the collector
// run.

struct lua_State;

extern lua_State *s_luaState;
