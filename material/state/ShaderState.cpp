#include "ShaderState.h"

// Empty until the vertex shader compiles.
ID3DXConstantTable *s_vertexShaderConstantTable = nullptr;
