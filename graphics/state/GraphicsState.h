#pragma once

// The renderer's module state, shared by the device lifecycle, the mesh, the
// frame, the material and shader loaders and movement. Each item is empty
// until Graphics::Initialize creates it and empty again after
// Graphics::ShutDown.
//
//   written by Initialize/ShutDown: s_direct3dInterface, s_renderingWindow,
//                                   s_material
//   written by CreateDirect3dDevice/ShutDown: s_direct3dDevice
//   written by CreateMesh/ShutDown: s_vertexDeclaration, s_vertexBuffer,
//                                   s_indexBuffer
//   read by the frame, the shader loaders (device, window) and movement (device)
//
// Two more items live beside it, declared by the modules that own them: the
// vertex shader's constant table (material/state/ShaderState.h: written by
// LoadVertexShader and ShutDown, read by movement) and the mesh position
// (movement/state/MovementState.h: written by movement and LoadVertexShader).

#include <d3d9.h>

struct Material;

extern IDirect3D9 *s_direct3dInterface;
extern IDirect3DDevice9 *s_direct3dDevice;
extern HWND s_renderingWindow;
extern Material *s_material;
extern IDirect3DVertexDeclaration9 *s_vertexDeclaration;
extern IDirect3DVertexBuffer9 *s_vertexBuffer;
extern IDirect3DIndexBuffer9 *s_indexBuffer;
