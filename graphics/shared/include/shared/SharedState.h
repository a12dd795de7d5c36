#pragma once

// The renderer's module state, which material and movement use too: the
// device and its window, the quad's objects, the material and the vertex
// shader's constant table. Declared here and nowhere else; who makes, reads
// and releases each is in docs/architecture.md, "Module state". Each is
// empty until Graphics::Initialize makes it, and empty again after
// Graphics::ShutDown. The mesh position is movement's (movement/Movement.h).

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
