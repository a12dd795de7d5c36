#pragma once

// The quad's position in screen units: x, then y, adjacent, as the shader's
// float2 "g_meshPosition_screen" takes them.
struct MeshPosition {
  float x;
  float y;
};
static_assert(sizeof(MeshPosition) == 2 * sizeof(float), "handed to the shader as two floats");

// Movement's own state. Zero at the start; only the functions below write it.
extern MeshPosition s_meshPosition_screen;

namespace Movement {

// Moves the quad by the arrow keys held now, over the frame's time in
// seconds, and hands the new position to the vertex shader.
void Update(float seconds);

// Puts the quad back at the origin. The vertex shader's load calls it, and
// then hands the position to the new shader itself.
void ResetPosition();

} // namespace Movement
