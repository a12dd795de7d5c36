#include "Material.h"

#include "MaterialState.h"
#include "Shaders.h"
#include "graphics/box/ErrorBox.h"
#include "graphics/box/text/BoxText.h"
#include "graphics/state/GraphicsState.h"
#include "graphics/state/ReleaseAndClear.h"
#include "material/fields/MaterialFields.h"
#include "material/sandbox/MaterialRun.h"

#include <windows.h>

#include <string>

lua_State *s_luaState = nullptr;

namespace {

const char kMaterialPath[] = "data/DefaultMaterial.mat.lua";

// The performance counter, the program's one clock.
double SecondsNow() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void ReportMissingPath(const char *key, const char *caption) {
  const std::string text =
      std::string("The material file ") + kMaterialPath + " gives no text for \"" + key + "\"";
  ShowErrorBox(text.c_str(), caption);
}

} // namespace

Material::~Material() {
  ReleaseAndClear(vertexShader);
  ReleaseAndClear(fragmentShader);
}

void LoadMaterial() {
  Material *material = s_material;
  if (s_luaState == nullptr) {
    s_luaState = NewMaterialState();
    if (s_luaState == nullptr) {
      const std::string text =
          std::string("Lua could not start to read the material file ") + kMaterialPath;
      ShowErrorBox(text.c_str(), "No Material");
      return;
    }
  }

  MaterialFields fields;
  const std::string failure =
      RunMaterialFile(s_luaState, kMaterialPath, SecondsNow, ReadMaterialFields, &fields);
  if (!failure.empty()) {
    const std::string text = std::string("Failed to read the material file ") + kMaterialPath +
                             ":\n" + FitForABox(failure);
    ShowErrorBox(text.c_str(), "No Material");
    return;
  }

  if (fields.hasFragmentShaderPath)
    LoadFragmentShader(fields.fragmentShaderPath.c_str(), fields.hasColor ? fields.color : nullptr,
                       &material->fragmentShader);
  else
    ReportMissingPath("ps_path", "No Fragment Shader");

  if (fields.hasVertexShaderPath)
    LoadVertexShader(fields.vertexShaderPath.c_str(), &material->vertexShader);
  else
    ReportMissingPath("vs_path", "No Vertex Shader");
}
