#pragma once

#include <d3d9.h>

#include <cstddef>
#include <string>

// Compile the HLSL file at the path (entry "main"), set the stage's
// constants and create the shader into the destination. Every failure is
// shown in a box owned by the rendering window; false when no shader was made.
//
// color: red, green and blue, nominally 0 to 255, or null for the shader's
// declared defaults.
bool LoadFragmentShader(const char *path, const int *color, IDirect3DPixelShader9 **destination);
bool LoadVertexShader(const char *path, IDirect3DVertexShader9 **destination);

// The compile-failure box's text: prefix and path, then ":\n" and the
// compiler's listing when it gave one. The listing ends at its first zero or
// at the end of its buffer, whichever comes first. The path and the listing
// are cut to fit a box (FitForABox); the prefix stays as it is.
std::string CompileFailureText(const char *prefix, const char *path, const char *messages,
                               size_t messagesSize);
