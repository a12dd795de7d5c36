#pragma once

// The module state that the rooms share: the renderer's device and window,
// the quad's objects and the material, the vertex shader's constant table
// and the mesh position. Declared here and nowhere else; who makes, reads
// and releases each is docs/architecture.md's "Module state". Each is empty
// until Graphics::Initialize makes it (the mesh position starts at the
// origin) and empty again after Graphics::ShutDown.

#include <d3d9.h>
#include <d3dx9.h>

struct Material;

extern IDirect3D9 *s_direct3dInterface;
extern IDirect3DDevice9 *s_direct3dDevice;
extern HWND s_renderingWindow;
extern Material *s_material;
extern IDirect3DVertexDeclaration9 *s_vertexDeclaration;
extern IDirect3DVertexBuffer9 *s_vertexBuffer;
extern IDirect3DIndexBuffer9 *s_indexBuffer;
extern ID3DXConstantTable *s_vertexShaderConstantTable;

// The quad's position in screen units: x, then y, adjacent, as the shader's
// float2 "g_meshPosition_screen" takes them.
struct MeshPosition {
  float x;
  float y;
};
static_assert(sizeof(MeshPosition) == 2 * sizeof(float), "handed to the shader as two floats");

extern MeshPosition s_meshPosition_screen;
