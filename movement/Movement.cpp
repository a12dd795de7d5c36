#include "movement/Movement.h"

#include "shared/SharedState.h"
#include "step/Step.h"

#include <windows.h>

MeshPosition s_meshPosition_screen = {0.0f, 0.0f};

namespace Movement {

void Update(float seconds) {
  // Every key is queried once a frame, in this order.
  const short left = GetAsyncKeyState(VK_LEFT);
  const short right = GetAsyncKeyState(VK_RIGHT);
  const short up = GetAsyncKeyState(VK_UP);
  const short down = GetAsyncKeyState(VK_DOWN);
  const Direction direction = DirectionOf(left, right, up, down);

  s_meshPosition_screen.x = Advance(s_meshPosition_screen.x, direction.x, seconds);
  s_meshPosition_screen.y = Advance(s_meshPosition_screen.y, direction.y, seconds);

  // Without a vertex shader there is no constant to set; the position still
  // follows the keys.
  if (s_vertexShaderConstantTable && s_direct3dDevice)
    s_vertexShaderConstantTable->SetFloatArray(s_direct3dDevice, "g_meshPosition_screen",
                                               &s_meshPosition_screen.x, 2);
}

void ResetPosition() {
  s_meshPosition_screen = {0.0f, 0.0f};
}

} // namespace Movement
