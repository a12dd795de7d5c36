#pragma once

#include <d3d9.h>

// The one vertex format: position in x and y, then a packed colour.
struct Vertex {
  float x;
  float y;
  D3DCOLOR color;
};
static_assert(sizeof(Vertex) == 12, "the vertex declaration expects 12-byte vertices");

// Builds the vertex declaration (and sets it on the device), the quad's
// vertex buffer and its index buffer. False after one message box; whatever
// was created stays in the module state for Graphics::ShutDown.
bool CreateMesh();
