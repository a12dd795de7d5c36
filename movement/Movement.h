#pragma once

namespace Movement {

// Moves the quad by the arrow keys held now, over the frame's time in seconds,
// and hands the new position to the vertex shader.
void Update(float seconds);

// A key is held when its state has any bit but the lowest set: the lowest
// alone only reports a press since the previous query.
bool IsKeyHeld(short keyState);

} // namespace Movement
