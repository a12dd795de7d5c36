#include "material/Material.h"

Material::~Material() {
  if (vertexShader) {
    vertexShader->Release();
    vertexShader = nullptr;
  }
  if (fragmentShader) {
    fragmentShader->Release();
    fragmentShader = nullptr;
  }
}

void LoadMaterial() {}
