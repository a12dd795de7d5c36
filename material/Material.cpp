#include "Material.h"

#include "MaterialState.h"
#include "Shaders.h"
#include "graphics/box/ErrorBox.h"
#include "graphics/box/text/BoxText.h"
#include "graphics/state/GraphicsState.h"
#include "graphics/state/ReleaseAndClear.h"
#include "material/fields/MaterialFields.h"
#include "material/files/FileOnDisk.h"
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

// A shader source is looked at before the compiler reads it, as the material
// file is: one that is no file on disk, is past its cap or has a zero byte in
// its name costs its stage's box. One that cannot be opened is left to the
// compiler, whose box names it.
bool ShaderSourceUsable(const std::string &path, const char *stage, const char *caption) {
  std::string why;
  if (CheckFileOnDisk(path, kShaderSourceCap, "a shader source", &why) != FileState::kRefused)
    return true;
  const std::string text = std::string("The ") + stage + "'s source " + FitForABox(why);
  ShowErrorBox(text.c_str(), caption);
  return false;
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

  if (!fields.hasFragmentShaderPath)
    ReportMissingPath("ps_path", "No Fragment Shader");
  else if (ShaderSourceUsable(fields.fragmentShaderPath, "fragment shader", "No Fragment Shader"))
    LoadFragmentShader(fields.fragmentShaderPath.c_str(), fields.hasColor ? fields.color : nullptr,
                       &material->fragmentShader);

  if (!fields.hasVertexShaderPath)
    ReportMissingPath("vs_path", "No Vertex Shader");
  else if (ShaderSourceUsable(fields.vertexShaderPath, "vertex shader", "No Vertex Shader"))
    LoadVertexShader(fields.vertexShaderPath.c_str(), &material->vertexShader);
}
