#include "Material.h"

#include "MaterialState.h"
#include "Shaders.h"
#include "graphics/box/ErrorBox.h"
#include "graphics/box/text/BoxText.h"
#include "graphics/state/GraphicsState.h"
#include "graphics/state/ReleaseAndClear.h"
#include "material/files/FileOnDisk.h"
#include "material/sandbox/MaterialRun.h"

#include <windows.h>

lua_State *s_luaState = nullptr;
MaterialFields s_loadedFields;
LoadedStamps s_loadedStamps;

const char kMaterialPath[] = "data/DefaultMaterial.mat.lua";

double SecondsNow() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::string ReadMaterial(double (*clock)(), MaterialFields *fields) {
  if (s_luaState == nullptr) {
    s_luaState = NewMaterialState();
    if (s_luaState == nullptr)
      return std::string("Lua could not start to read the material file ") + kMaterialPath;
  }
  const std::string failure =
      RunMaterialFile(s_luaState, kMaterialPath, clock, ReadMaterialFields, fields);
  if (failure.empty())
    return failure;
  return std::string("Failed to read the material file ") + kMaterialPath + ":\n" +
         FitForABox(failure);
}

std::string MissingPathText(const char *key) {
  return std::string("The material file ") + kMaterialPath + " gives no text for \"" + key + "\"";
}

std::string ShaderSourceProblem(const std::string &path, const char *stage) {
  std::string why;
  if (CheckFileOnDisk(path, kShaderSourceCap, "a shader source", &why) != FileState::kRefused)
    return std::string();
  return std::string("The ") + stage + "'s source " + FitForABox(why);
}

namespace {

// A stage's source is looked at before the compiler reads it, as the
// material file is; its failure costs the stage's box.
bool ShaderSourceUsable(const std::string &path, const char *stage, const char *caption) {
  const std::string problem = ShaderSourceProblem(path, stage);
  if (problem.empty())
    return true;
  ShowErrorBox(problem.c_str(), caption);
  return false;
}

} // namespace

Material::~Material() {
  ReleaseAndClear(vertexShader);
  ReleaseAndClear(fragmentShader);
}

void LoadMaterial() {
  Material *material = s_material;
  MaterialFields fields;
  s_loadedStamps.material = StampOfFile(kMaterialPath);
  const std::string failure = ReadMaterial(SecondsNow, &fields);
  if (!failure.empty()) {
    ShowErrorBox(failure.c_str(), "No Material");
    return;
  }
  s_loadedFields = fields;

  if (!fields.hasFragmentShaderPath) {
    ShowErrorBox(MissingPathText("ps_path").c_str(), "No Fragment Shader");
  } else {
    s_loadedStamps.fragment = StampOfFile(fields.fragmentShaderPath.c_str());
    if (ShaderSourceUsable(fields.fragmentShaderPath, "fragment shader", "No Fragment Shader"))
      LoadFragmentShader(fields.fragmentShaderPath.c_str(),
                         fields.hasColor ? fields.color : nullptr, &material->fragmentShader);
  }

  if (!fields.hasVertexShaderPath) {
    ShowErrorBox(MissingPathText("vs_path").c_str(), "No Vertex Shader");
  } else {
    s_loadedStamps.vertex = StampOfFile(fields.vertexShaderPath.c_str());
    if (ShaderSourceUsable(fields.vertexShaderPath, "vertex shader", "No Vertex Shader"))
      LoadVertexShader(fields.vertexShaderPath.c_str(), &material->vertexShader);
  }
}
