/*
 * Defines the renderer's shared state, all null at start, so that Graphics::ShutDown can tell what
 * was never made.
 */
#include "shared/SharedState.h"

IDirect3D9 *s_direct3dInterface = nullptr;
IDirect3DDevice9 *s_direct3dDevice = nullptr;
HWND s_renderingWindow = nullptr;
Material *s_material = nullptr;
IDirect3DVertexDeclaration9 *s_vertexDeclaration = nullptr;
IDirect3DVertexBuffer9 *s_vertexBuffer = nullptr;
IDirect3DIndexBuffer9 *s_indexBuffer = nullptr;
ID3DXConstantTable *s_vertexShaderConstantTable = nullptr;
