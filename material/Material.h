#pragma once

#include <d3d9.h>

// The pair of shaders that draws the quad; each empty until its shader has
// been created. Destroying it releases the vertex shader, then the fragment
// shader.
struct Material {
  IDirect3DVertexShader9 *vertexShader = nullptr;
  IDirect3DPixelShader9 *fragmentShader = nullptr;

  Material() = default;
  Material(const Material &) = delete;
  Material &operator=(const Material &) = delete;
  ~Material();
};

// Runs data/DefaultMaterial.mat.lua and builds the shaders it names into
// s_material. Reports its own failures; a stage that was not built stays empty.
void LoadMaterial();

#include <string>

struct lua_State;

// The table readers, for the table at the top of the Lua stack; each leaves
// the stack as it found it, or raises a Lua error.
// The text under the key, copied; false when there is none (a number counts
// as its text).
bool GetStringField(lua_State *state, const char *key, std::string *text);
// Up to three entries of "color", rounded; false when there is no "color".
bool GetColorField(lua_State *state, int colour[3]);

// A colour entry as an integer: rounded to the nearest, halves to even. NaN
// gives 0; values beyond the 32-bit range give its nearest end.
int RoundColorComponent(double value);
