#include "Shaders.h"

#include "graphics/box/ErrorBox.h"
#include "graphics/box/text/BoxText.h"
#include "graphics/state/GraphicsState.h"
#include "graphics/state/ReleaseAndClear.h"
#include "material/state/ShaderState.h"
#include "movement/state/MovementState.h"

#include <cstring>

namespace {

const char kFragmentCompilePrefix[] =
    "DirectX failed to compiled the fragment shader from the file ";
const char kVertexCompilePrefix[] = "DirectX failed to compiled the vertex shader from the file ";

} // namespace

CompiledStage::~CompiledStage() {
  ReleaseAll();
}

void CompiledStage::ReleaseAll() {
  ReleaseAndClear(messages);
  ReleaseAndClear(code);
  ReleaseAndClear(constants);
}

std::string CompileFailureText(const char *prefix, const char *path, const char *messages,
                               size_t messagesSize) {
  // The path is the material's, and the listing may quote the source: both
  // are cut to what a box can show.
  std::string text = std::string(prefix) + FitForABox(path, 1);
  if (messages) {
    // Wine's compiler does not always end its listing with a zero, so the
    // buffer's size bounds it.
    const void *end = std::memchr(messages, '\0', messagesSize);
    const size_t length = end ? static_cast<const char *>(end) - messages : messagesSize;
    text += ":\n";
    text += FitForABox(std::string(messages, length));
  }
  return text;
}

bool CompileStage(ShaderStage stage, const char *path, CompiledStage *compiled) {
  compiled->ReleaseAll();
  const char *profile = stage == ShaderStage::kVertex ? "vs_3_0" : "ps_3_0";
  return SUCCEEDED(D3DXCompileShaderFromFileA(path, nullptr, nullptr, "main", profile, 0,
                                              &compiled->code, &compiled->messages,
                                              &compiled->constants));
}

std::string FailureText(ShaderStage stage, const char *path, const CompiledStage &compiled) {
  const char *prefix =
      stage == ShaderStage::kVertex ? kVertexCompilePrefix : kFragmentCompilePrefix;
  ID3DXBuffer *messages = compiled.messages;
  return CompileFailureText(
      prefix, path, messages ? static_cast<const char *>(messages->GetBufferPointer()) : nullptr,
      messages ? messages->GetBufferSize() : 0);
}

bool InstallFragmentShader(CompiledStage *compiled, const int *color,
                           IDirect3DPixelShader9 **destination, std::string *why) {
  if (compiled->constants) {
    if (color) {
      const float colorModifier[3] = {static_cast<float>(color[0]) / 255.0f,
                                      static_cast<float>(color[1]) / 255.0f,
                                      static_cast<float>(color[2]) / 255.0f};
      compiled->constants->SetFloatArray(s_direct3dDevice, "g_colorModifier", colorModifier, 3);
    } else {
      compiled->constants->SetDefaults(s_direct3dDevice);
    }
  }
  // The values now live in the device's registers; nothing else sets them.
  ReleaseAndClear(compiled->constants);
  // Warnings of a successful compile are not shown.
  ReleaseAndClear(compiled->messages);

  IDirect3DPixelShader9 *shader = nullptr;
  const bool created = SUCCEEDED(s_direct3dDevice->CreatePixelShader(
      static_cast<const DWORD *>(compiled->code->GetBufferPointer()), &shader));
  if (created) {
    ReleaseAndClear(*destination);
    *destination = shader;
  } else {
    *why = "DirectX failed to create the fragment shader";
  }
  ReleaseAndClear(compiled->code);
  return created;
}

bool InstallVertexShader(CompiledStage *compiled, IDirect3DVertexShader9 **destination,
                         std::string *why) {
  // The frame sets the position through the table of the shader it draws
  // with, so the table goes with the shader.
  ID3DXConstantTable *constants = compiled->constants;
  compiled->constants = nullptr;
  if (constants)
    constants->SetFloatArray(s_direct3dDevice, "g_meshPosition_screen", &s_meshPosition_screen.x,
                             2);
  ReleaseAndClear(compiled->messages);

  IDirect3DVertexShader9 *shader = nullptr;
  const bool created = SUCCEEDED(s_direct3dDevice->CreateVertexShader(
      static_cast<const DWORD *>(compiled->code->GetBufferPointer()), &shader));
  if (!created)
    *why = "DirectX failed to create the vertex shader";
  // With no shader before it, the table is kept even when the shader was not
  // made, as the start-up load always has: the frame then sets the position
  // in a table that nothing draws with.
  if (created || *destination == nullptr) {
    ReleaseAndClear(s_vertexShaderConstantTable);
    s_vertexShaderConstantTable = constants;
  } else {
    ReleaseAndClear(constants);
  }
  if (created) {
    ReleaseAndClear(*destination);
    *destination = shader;
  }
  ReleaseAndClear(compiled->code);
  return created;
}

bool LoadFragmentShader(const char *path, const int *color, IDirect3DPixelShader9 **destination) {
  CompiledStage compiled;
  if (!CompileStage(ShaderStage::kFragment, path, &compiled)) {
    ShowErrorBox(FailureText(ShaderStage::kFragment, path, compiled).c_str(), "No Fragment Shader");
    return false;
  }
  std::string why;
  if (InstallFragmentShader(&compiled, color, destination, &why))
    return true;
  ShowErrorBox(why.c_str(), "No Fragment Shader");
  return false;
}

bool LoadVertexShader(const char *path, IDirect3DVertexShader9 **destination) {
  s_meshPosition_screen.x = 0.0f;
  s_meshPosition_screen.y = 0.0f;
  CompiledStage compiled;
  if (!CompileStage(ShaderStage::kVertex, path, &compiled)) {
    ShowErrorBox(FailureText(ShaderStage::kVertex, path, compiled).c_str(), "No Vertex Shader");
    return false;
  }
  std::string why;
  if (InstallVertexShader(&compiled, destination, &why))
    return true;
  ShowErrorBox(why.c_str(), "No Vertex Shader");
  return false;
}
