#pragma once

#include <d3d9.h>

// Compile the HLSL file at the path (entry "main"), set the stage's
// constants and create the shader into the destination. Every failure is
// shown in a box owned by the rendering window; false when no shader was made.
//
// color: red, green and blue, nominally 0 to 255, or null for the shader's
// declared defaults.
bool LoadFragmentShader(const char *path, const int *color, IDirect3DPixelShader9 **destination);
bool LoadVertexShader(const char *path, IDirect3DVertexShader9 **destination);
