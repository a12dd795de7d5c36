#pragma once

#include <d3d9.h>

// The pair of shaders that draws the quad; each empty until its shader has
// been created. Destroying it releases the vertex shader, then the fragment
// shader.
struct Material {
  IDirect3DVertexShader9 *vertexShader = nullptr;
  IDirect3DPixelShader9 *fragmentShader = nullptr;

  Material() = default;
  Material(const Material &) = delete;
  Material &operator=(const Material &) = delete;
  ~Material();
};

// Runs data/DefaultMaterial.mat.lua and builds the shaders it names into
// s_material. Reports its own failures; a stage that was not built stays empty.
void LoadMaterial();
