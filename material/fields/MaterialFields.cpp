#include "fields/MaterialFields.h"

#include <cmath>
#include <cstdint>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// The table readers, for the table at the top of the Lua stack; each leaves
// the stack as it found it, or raises a Lua error.

// The text under the key, copied whole, a zero byte in it included; false
// when there is none (a number counts as its text).
bool GetStringField(lua_State *state, const char *key, std::string *text) {
  lua_pushstring(state, key);
  lua_gettable(state, -2);
  size_t length = 0;
  const char *value = lua_tolstring(state, -1, &length);
  // Copied before the pop: a number converted to text is held by nothing else.
  // A copy that fails becomes a Lua error once the exception is over: no C++
  // exception may unwind through Lua's own frames.
  bool copied = true;
  if (value) {
    try {
      text->assign(value, length);
    } catch (...) {
      copied = false;
    }
  }
  lua_pop(state, 1);
  if (!copied)
    return luaL_error(state, "not enough memory to copy the text of \"%s\"", key);
  return value != nullptr;
}

// Up to three entries of "color", rounded; false when there is no "color".
bool GetColorField(lua_State *state, int color[3]) {
  lua_pushstring(state, "color");
  lua_gettable(state, -2);
  if (lua_isnil(state, -1)) {
    lua_pop(state, 1);
    return false;
  }
  if (!lua_istable(state, -1))
    return luaL_error(state, "\"color\" must be a table, not a %s value", luaL_typename(state, -1));
  const int length = luaL_len(state, -1);
  // The colour has three components; entries past the third are ignored.
  for (int i = 1; i <= length && i <= 3; ++i) {
    lua_pushinteger(state, i);
    lua_gettable(state, -2);
    int isNumber = 0;
    const lua_Number value = lua_tonumberx(state, -1, &isNumber);
    color[i - 1] = isNumber ? RoundColorComponent(value) : 0;
    lua_pop(state, 1);
  }
  lua_pop(state, 1);
  return true;
}

} // namespace

// The protected reader of the run (sandbox/MaterialRun.h: it holds no
// object with a destructor while it calls into Lua).
void ReadMaterialFields(lua_State *state, void *data) {
  MaterialFields *fields = static_cast<MaterialFields *>(data);
  if (!lua_istable(state, -1))
    luaL_error(state, "the file must return a table, not a %s value", luaL_typename(state, -1));
  fields->hasVertexShaderPath = GetStringField(state, "vs_path", &fields->vertexShaderPath);
  fields->hasFragmentShaderPath = GetStringField(state, "ps_path", &fields->fragmentShaderPath);
  fields->hasColor = GetColorField(state, fields->color);
}

int RoundColorComponent(double value) {
  if (std::isnan(value))
    return 0;
  if (value >= 2147483647.5)
    return INT32_MAX;
  if (value <= -2147483648.5)
    return INT32_MIN;
  // floor and the subtraction are exact, so the result does not depend on
  // the floating-point unit's rounding mode.
  const double below = std::floor(value);
  const double fraction = value - below;
  double rounded = below;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0))
    rounded = below + 1.0;
  return static_cast<int>(rounded);
}
