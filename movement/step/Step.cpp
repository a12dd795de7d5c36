/*
 * Turns key states into a direction and moves one coordinate along it; the results depend on the
 * arguments alone.
 */
#include "step/Step.h"

bool IsKeyHeld(short keyState) {
  // 0x8000 keeps its high bit under the mask and is held; 0x0001 becomes 0.
  return (static_cast<unsigned short>(keyState) & 0xFFFE) != 0;
}

Direction DirectionOf(short left, short right, short up, short down) {
  // Within each pair the later key overrides the earlier one.
  Direction direction = {0.0f, 0.0f};
  if (IsKeyHeld(left))
    direction.x = -1.0f;
  if (IsKeyHeld(right))
    direction.x = 1.0f;
  if (IsKeyHeld(up))
    direction.y = 1.0f;
  if (IsKeyHeld(down))
    direction.y = -1.0f;
  return direction;
}

float Advance(float position, float direction, float seconds) {
  const float step = direction * seconds;
  return position + step;
}
