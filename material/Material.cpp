#include "material/Material.h"

#include "graphics/GraphicsState.h"
#include "material/ColorRounding.h"
#include "material/MaterialState.h"
#include "material/Shaders.h"

#include <cmath>
#include <cstdint>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

lua_State *s_luaState = nullptr;

namespace {

const char kMaterialPath[] = "data/DefaultMaterial.mat.lua";

// What the material table gives. It lives outside the protected call that
// fills it, and the paths are copies, so nothing points into the Lua state
// once the table has been read.
struct MaterialFields {
  bool hasVertexShaderPath = false;
  std::string vertexShaderPath;
  bool hasFragmentShaderPath = false;
  std::string fragmentShaderPath;
  bool hasColor = false;
  int color[3] = {255, 255, 255};
};

void ShowLuaError(lua_State *state) {
  const char *message = lua_tostring(state, -1);
  const std::string text = std::string("Failed to read the material file ") + kMaterialPath +
                           ":\n" + (message ? message : "(an error without a message)");
  ShowErrorBox(text.c_str(), "No Material");
}

// The table readers, for the table at the top of the Lua stack; each leaves
// the stack as it found it, or raises a Lua error.

// The text under the key, copied; false when there is none (a number counts
// as its text).
bool GetStringField(lua_State *state, const char *key, std::string *text) {
  lua_pushstring(state, key);
  lua_gettable(state, -2);
  const char *value = lua_tostring(state, -1);
  // Copied before the pop: a number converted to text is held by nothing else.
  if (value)
    text->assign(value);
  lua_pop(state, 1);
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

// Runs inside lua_pcall with (fields, material table) as its arguments, so
// that any Lua error while the table is read comes back as a status. It keeps
// no C++ object of its own that a Lua error could skip.
int ReadMaterialTable(lua_State *state) {
  MaterialFields *fields = static_cast<MaterialFields *>(lua_touserdata(state, 1));
  if (!lua_istable(state, 2))
    return luaL_error(state, "the file must return a table, not a %s value",
                      luaL_typename(state, 2));
  fields->hasVertexShaderPath = GetStringField(state, "vs_path", &fields->vertexShaderPath);
  fields->hasFragmentShaderPath = GetStringField(state, "ps_path", &fields->fragmentShaderPath);
  fields->hasColor = GetColorField(state, fields->color);
  return 0;
}

void ReportMissingPath(const char *key, const char *caption) {
  const std::string text =
      std::string("The material file ") + kMaterialPath + " gives no text for \"" + key + "\"";
  ShowErrorBox(text.c_str(), caption);
}

} // namespace

Material::~Material() {
  ReleaseAndClear(vertexShader);
  ReleaseAndClear(fragmentShader);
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

void LoadMaterial() {
  Material *material = s_material;
  if (s_luaState == nullptr) {
    // No library is opened: the file runs with an empty global table.
    s_luaState = luaL_newstate();
    if (s_luaState == nullptr) {
      const std::string text =
          std::string("Lua could not start to read the material file ") + kMaterialPath;
      ShowErrorBox(text.c_str(), "No Material");
      return;
    }
  }
  lua_State *state = s_luaState;
  const int base = lua_gettop(state);

  if (luaL_loadfile(state, kMaterialPath) != LUA_OK ||
      lua_pcall(state, 0, LUA_MULTRET, 0) != LUA_OK) {
    ShowLuaError(state);
    lua_settop(state, base);
    return;
  }
  // The last value the file returned is the material table.
  const int top = lua_gettop(state);

  MaterialFields fields;
  lua_pushcfunction(state, ReadMaterialTable);
  lua_pushlightuserdata(state, &fields);
  if (top > base)
    lua_pushvalue(state, top);
  else
    lua_pushnil(state);
  if (lua_pcall(state, 2, 0, 0) != LUA_OK) {
    ShowLuaError(state);
    lua_settop(state, base);
    return;
  }
  // The table goes; any further values that the file returned stay below it.
  lua_pop(state, 1);

  if (fields.hasFragmentShaderPath)
    LoadFragmentShader(fields.fragmentShaderPath.c_str(), fields.hasColor ? fields.color : nullptr,
                       &material->fragmentShader);
  else
    ReportMissingPath("ps_path", "No Fragment Shader");

  if (fields.hasVertexShaderPath)
    LoadVertexShader(fields.vertexShaderPath.c_str(), &material->vertexShader);
  else
    ReportMissingPath("vs_path", "No Vertex Shader");
}
