/*
 * Runs the material's Lua file and loads the two shaders it names into s_material, which must
 * exist before LoadMaterial is called. Each shader is handled by itself, so a missing path for one
 * does not keep the other from loading. s_loaded records what the load was made from: the file's
 * stamp, the fields and each shader's files.
 */
#include "material/Material.h"

#include "clock/Clock.h"
#include "files/FileOnDisk.h"
#include "material/MaterialLoad.h"
#include "material/Shaders.h"
#include "messages/ErrorBox.h"
#include "sandbox/MaterialRun.h"
#include "shared/ReleaseAndClear.h"
#include "shared/SharedState.h"

#include <windows.h>

lua_State *s_luaState = nullptr;
LoadedMaterial s_loaded;

const char kMaterialPath[] = "data/DefaultMaterial.mat.lua";

std::string ReadMaterial(double (*clock)(), MaterialFields *fields) {
  // Made on first use and kept for later reads; after a failed start the next call tries again.
  if (s_luaState == nullptr) {
    s_luaState = NewMaterialState();
    if (s_luaState == nullptr)
      return std::string("Lua could not start to read the material file ") + kMaterialPath;
  }
  const std::string failure =
      RunMaterialFile(s_luaState, kMaterialPath, clock, ReadMaterialFields, fields);
  if (failure.empty())
    return failure;
  return std::string("Failed to read the material file ") + kMaterialPath + ":\n" + failure;
}

std::string MissingPathText(const char *key) {
  return std::string("The material file ") + kMaterialPath + " gives no text for \"" + key + "\"";
}

Material::~Material() {
  ReleaseAndClear(vertexShader);
  ReleaseAndClear(fragmentShader);
}

void LoadMaterial() {
  Material *material = s_material;
  MaterialFields fields;
  s_loaded = LoadedMaterial();
  // Stamped before the read, so that an edit made while the file runs still shows as a change.
  s_loaded.material = StampOfFile(kMaterialPath);
  const std::string failure = ReadMaterial(SecondsNow, &fields);
  // On failure neither shader is touched, and s_loaded holds the stamp with default fields.
  if (!failure.empty()) {
    ShowErrorBox(s_renderingWindow, failure, "No Material");
    return;
  }
  s_loaded.fields = fields;

  if (!fields.hasFragmentShaderPath) {
    ShowErrorBox(s_renderingWindow, MissingPathText("ps_path"), "No Fragment Shader");
  } else {
    LoadFragmentShader(fields.fragmentShaderPath, fields, &material->fragmentShader,
                       &s_loaded.fragmentFiles);
  }

  if (!fields.hasVertexShaderPath) {
    ShowErrorBox(s_renderingWindow, MissingPathText("vs_path"), "No Vertex Shader");
  } else {
    LoadVertexShader(fields.vertexShaderPath, fields, &material->vertexShader,
                     &s_loaded.vertexFiles);
  }
}
