#pragma once

#include <string>

// A material's text that gives the two paths and the given fields besides
// ("color = { 1, 2, 3 }", say, or "" for none): the shaders at
// data/q.vs.hlsl and data/q.ps.hlsl.
inline std::string MaterialWith(const std::string &moreFields) {
  return "return { vs_path = 'data/q.vs.hlsl', ps_path = 'data/q.ps.hlsl', " + moreFields + " }";
}
