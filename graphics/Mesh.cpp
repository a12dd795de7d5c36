/*
 * Builds the quad that each frame draws, from four fixed vertices and six indices. CreateMesh
 * turns the device's creation flags into a buffer usage, then has CreateVertexData and
 * CreateIndexData create, lock, fill and unlock one buffer each. The device must exist already.
 * The first step that fails shows its box and ends the build, and what was made before it stays in
 * the shared pointers for the caller to release.
 */
#include "graphics/Mesh.h"

#include "messages/ErrorBox.h"
#include "shared/SharedState.h"

#include <cstdint>
#include <cstring>

namespace {

// Has to match Vertex: x and y take bytes 0 to 7, the packed colour bytes 8 to 11, which gives the
// 12-byte stride.
const D3DVERTEXELEMENT9 kVertexElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 8, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    D3DDECL_END()};

// x to the right and y upwards; both triangles run clockwise, the winding
// that the default culling keeps.
const Vertex kQuadVertices[4] = {
    {-1.0f, 1.0f, D3DCOLOR_XRGB(100, 100, 100)}, // top left
    {1.0f, 1.0f, D3DCOLOR_XRGB(50, 50, 50)},     // top right
    {1.0f, -1.0f, D3DCOLOR_XRGB(150, 150, 150)}, // bottom right
    {-1.0f, -1.0f, D3DCOLOR_XRGB(200, 200, 200)} // bottom left
};

// The triangles share the diagonal from top left to bottom right: 0, 1, 2 is the upper right half
// and 0, 2, 3 the lower left. The entries are 32 bits wide to agree with D3DFMT_INDEX32 below.
const uint32_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

// Write-only, plus software processing on a device that processes vertices
// in software only.
DWORD MeshUsage(DWORD behaviorFlags) {
  const DWORD vertexProcessing =
      behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                       D3DCREATE_MIXED_VERTEXPROCESSING);
  DWORD usage = D3DUSAGE_WRITEONLY;
  // A device made with D3DCREATE_HARDWARE_VERTEXPROCESSING, or with the mixed flag, keeps
  // D3DUSAGE_WRITEONLY alone.
  if (vertexProcessing == D3DCREATE_SOFTWARE_VERTEXPROCESSING)
    usage |= D3DUSAGE_SOFTWAREPROCESSING;
  return usage;
}

bool CreateVertexData(DWORD usage) {
  if (FAILED(s_direct3dDevice->CreateVertexDeclaration(kVertexElements, &s_vertexDeclaration))) {
    ShowErrorBox(s_renderingWindow, "DirectX failed to create a Direct3D9 vertex declaration",
                 "No Vertex Declaration");
    return false;
  }
  // The only place a declaration is set: it stays in effect for every draw.
  if (FAILED(s_direct3dDevice->SetVertexDeclaration(s_vertexDeclaration))) {
    ShowErrorBox(s_renderingWindow, "DirectX failed to set the vertex declaration",
                 "No Vertex Declaration");
    return false;
  }
  // 4 vertices of 12 bytes make 48. The format code is 0 because the declaration describes the
  // layout.
  if (FAILED(s_direct3dDevice->CreateVertexBuffer(sizeof(kQuadVertices), usage, 0, D3DPOOL_DEFAULT,
                                                  &s_vertexBuffer, nullptr))) {
    ShowErrorBox(s_renderingWindow, "DirectX failed to create a vertex buffer", "No Vertex Buffer");
    return false;
  }
  void *vertices = nullptr;
  // An offset and size of 0 lock the whole buffer.
  if (FAILED(s_vertexBuffer->Lock(0, 0, &vertices, 0))) {
    ShowErrorBox(s_renderingWindow, "DirectX failed to lock the vertex buffer", "No Vertex Buffer");
    return false;
  }
  std::memcpy(vertices, kQuadVertices, sizeof(kQuadVertices));
  if (FAILED(s_vertexBuffer->Unlock())) {
    ShowErrorBox(s_renderingWindow, "DirectX failed to unlock the vertex buffer",
                 "No Vertex Buffer");
    return false;
  }
  return true;
}

bool CreateIndexData(DWORD usage) {
  // 6 indices of 4 bytes make 24.
  if (FAILED(s_direct3dDevice->CreateIndexBuffer(sizeof(kQuadIndices), usage, D3DFMT_INDEX32,
                                                 D3DPOOL_DEFAULT, &s_indexBuffer, nullptr))) {
    ShowErrorBox(s_renderingWindow, "DirectX failed to create an index buffer", "No Index Buffer");
    return false;
  }
  void *indices = nullptr;
  if (FAILED(s_indexBuffer->Lock(0, 0, &indices, 0))) {
    ShowErrorBox(s_renderingWindow, "DirectX failed to lock the index buffer", "No Index Buffer");
    return false;
  }
  std::memcpy(indices, kQuadIndices, sizeof(kQuadIndices));
  if (FAILED(s_indexBuffer->Unlock())) {
    ShowErrorBox(s_renderingWindow, "DirectX failed to unlock the index buffer", "No Index Buffer");
    return false;
  }
  return true;
}

} // namespace

bool CreateMesh() {
  D3DDEVICE_CREATION_PARAMETERS creationParameters;
  if (FAILED(s_direct3dDevice->GetCreationParameters(&creationParameters))) {
    ShowErrorBox(s_renderingWindow, "DirectX failed to get device creation parameters",
                 "No Vertex Buffer");
    return false;
  }
  const DWORD usage = MeshUsage(creationParameters.BehaviorFlags);
  if (!CreateVertexData(usage))
    return false;
  return CreateIndexData(usage);
}
