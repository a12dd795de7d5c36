#include "material/Shaders.h"

#include "material/ShaderState.h"

ID3DXConstantTable *s_vertexShaderConstantTable = nullptr;
