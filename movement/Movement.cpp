#include "movement/Movement.h"

#include "graphics/GraphicsState.h"
#include "material/ShaderState.h"
#include "movement/MovementState.h"

#include <windows.h>

MeshPosition s_meshPosition_screen = {0.0f, 0.0f};

namespace {

// A key is held when its state has any bit but the lowest set: the lowest
// alone only reports a press since the previous query.
bool IsKeyHeld(short keyState) {
  return (static_cast<unsigned short>(keyState) & 0xFFFE) != 0;
}

} // namespace

namespace Movement {

void Update(float seconds) {
  // Every key is queried once, in this order; the later key of a pair wins.
  float xDirection = 0.0f;
  float yDirection = 0.0f;
  if (IsKeyHeld(GetAsyncKeyState(VK_LEFT)))
    xDirection = -1.0f;
  if (IsKeyHeld(GetAsyncKeyState(VK_RIGHT)))
    xDirection = 1.0f;
  if (IsKeyHeld(GetAsyncKeyState(VK_UP)))
    yDirection = 1.0f;
  if (IsKeyHeld(GetAsyncKeyState(VK_DOWN)))
    yDirection = -1.0f;

  const float xStep = xDirection * seconds;
  const float yStep = yDirection * seconds;
  s_meshPosition_screen.x = s_meshPosition_screen.x + xStep;
  s_meshPosition_screen.y = s_meshPosition_screen.y + yStep;

  // Without a vertex shader there is no constant to set; the position still
  // follows the keys.
  if (s_vertexShaderConstantTable && s_direct3dDevice)
    s_vertexShaderConstantTable->SetFloatArray(s_direct3dDevice, "g_meshPosition_screen",
                                               &s_meshPosition_screen.x, 2);
}

} // namespace Movement
