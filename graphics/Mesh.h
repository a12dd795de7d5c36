#pragma once

#include <d3d9.h>

#include <cstdint>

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
bool CreateVertexData(DWORD usage);
bool CreateIndexData(DWORD usage);

// Write-only, plus software processing on a device that processes vertices
// in software only.
DWORD MeshUsage(DWORD behaviorFlags);
