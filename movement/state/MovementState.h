#pragma once

// The quad's position in screen units: x, then y, adjacent, as the shader's
// float2 "g_meshPosition_screen" takes them. Changed every frame by
// Movement::Update; put back to (0, 0) by LoadVertexShader.
struct MeshPosition {
  float x;
  float y;
};
static_assert(sizeof(MeshPosition) == 2 * sizeof(float), "handed to the shader as two floats");

extern MeshPosition s_meshPosition_screen;
