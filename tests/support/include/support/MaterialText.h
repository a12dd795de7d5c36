#pragma once

#include "support/ScratchFolder.h"

#include <string>

// A material's text that gives the two paths and the given fields besides
// ("color = { 1, 2, 3 }", say, or "" for none): the shaders at
// data/q.vs.hlsl and data/q.ps.hlsl.
inline std::string MaterialWith(const std::string &moreFields) {
  return "return { vs_path = 'data/q.vs.hlsl', ps_path = 'data/q.ps.hlsl', " + moreFields + " }";
}

// The shader sources that MaterialWith names, and data/q.hlsl, which the
// loaders' own tests name: each one a stage that the fakes compile.
inline void WriteShaderSources() {
  ScratchFolder::Write("data/q.vs.hlsl",
                       "float4 main(float2 p : POSITION) : POSITION { return 0; }\n");
  ScratchFolder::Write("data/q.ps.hlsl", "float4 main() : COLOR { return 1; }\n");
  ScratchFolder::Write("data/q.hlsl", "float4 main() : COLOR { return 1; }\n");
}
