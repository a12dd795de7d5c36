#pragma once

namespace Movement {

// Moves the quad by the arrow keys held now, over the frame's time in seconds,
// and hands the new position to the vertex shader.
void Update(float seconds);

} // namespace Movement
