#pragma once

#include <string>

// The material table's fields, as the material file gives them: the two
// shader paths and the colour. Read by the table readers GetStringField and
// GetColorField inside the bounded run (sandbox/MaterialRun.h), so that the
// native fuzzer reads them as the program does.

struct lua_State;

// What the table gives. It lives outside the protected call that fills it,
// and the paths are copies, so nothing points into the Lua state once the
// table has been read.
struct MaterialFields {
  bool hasVertexShaderPath = false;
  std::string vertexShaderPath;
  bool hasFragmentShaderPath = false;
  std::string fragmentShaderPath;
  bool hasColor = false;
  // Red, green, blue; 255 where the material gives none.
  int color[3] = {255, 255, 255};
};

// The reader that RunMaterialFile runs on the file's last value, `fields` a
// MaterialFields: "vs_path" and "ps_path" as text (a number is taken as its
// text), then "color" by position, 1 to 3. Raises a Lua error for a value
// that is not a table, and for a "color" that is neither absent nor a table.
void ReadMaterialFields(lua_State *state, void *fields);

// A colour entry as an integer: rounded to the nearest, halves to even. NaN
// gives 0; values beyond the 32-bit range give its nearest end.
int RoundColorComponent(double value);
