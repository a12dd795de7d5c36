#pragma once

// The vertex shader's constant table: created by LoadVertexShader, used by
// Movement::Update every frame to set "g_meshPosition_screen", released by
// Graphics::ShutDown.

#include <d3dx9.h>

extern ID3DXConstantTable *s_vertexShaderConstantTable;
