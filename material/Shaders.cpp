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

void ReportCompileFailure(const char *prefix, const char *path, ID3DXBuffer *messages,
                          const char *caption) {
  const char *text = messages ? static_cast<const char *>(messages->GetBufferPointer()) : nullptr;
  const size_t size = messages ? messages->GetBufferSize() : 0;
  ShowErrorBox(CompileFailureText(prefix, path, text, size).c_str(), caption);
}

} // namespace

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

bool LoadFragmentShader(const char *path, const int *color, IDirect3DPixelShader9 **destination) {
  ID3DXBuffer *code = nullptr;
  ID3DXBuffer *messages = nullptr;
  ID3DXConstantTable *constants = nullptr;
  const HRESULT compiled = D3DXCompileShaderFromFileA(path, nullptr, nullptr, "main", "ps_3_0", 0,
                                                      &code, &messages, &constants);
  if (FAILED(compiled)) {
    ReportCompileFailure(kFragmentCompilePrefix, path, messages, "No Fragment Shader");
    ReleaseAndClear(messages);
    ReleaseAndClear(code);
    ReleaseAndClear(constants);
    return false;
  }

  if (constants) {
    if (color) {
      const float colorModifier[3] = {static_cast<float>(color[0]) / 255.0f,
                                      static_cast<float>(color[1]) / 255.0f,
                                      static_cast<float>(color[2]) / 255.0f};
      constants->SetFloatArray(s_direct3dDevice, "g_colorModifier", colorModifier, 3);
    } else {
      constants->SetDefaults(s_direct3dDevice);
    }
  }
  // The values now live in the device's registers; nothing else sets them.
  ReleaseAndClear(constants);
  // Warnings of a successful compile are not shown.
  ReleaseAndClear(messages);

  IDirect3DPixelShader9 *shader = nullptr;
  const bool created = SUCCEEDED(s_direct3dDevice->CreatePixelShader(
      static_cast<const DWORD *>(code->GetBufferPointer()), &shader));
  if (created)
    *destination = shader;
  else
    ShowErrorBox("DirectX failed to create the fragment shader", "No Fragment Shader");
  ReleaseAndClear(code);
  return created;
}

bool LoadVertexShader(const char *path, IDirect3DVertexShader9 **destination) {
  ID3DXBuffer *code = nullptr;
  ID3DXBuffer *messages = nullptr;
  const HRESULT compiled = D3DXCompileShaderFromFileA(
      path, nullptr, nullptr, "main", "vs_3_0", 0, &code, &messages, &s_vertexShaderConstantTable);
  s_meshPosition_screen.x = 0.0f;
  s_meshPosition_screen.y = 0.0f;
  if (FAILED(compiled)) {
    ReportCompileFailure(kVertexCompilePrefix, path, messages, "No Vertex Shader");
    ReleaseAndClear(messages);
    ReleaseAndClear(code);
    ReleaseAndClear(s_vertexShaderConstantTable);
    return false;
  }

  if (s_vertexShaderConstantTable)
    s_vertexShaderConstantTable->SetFloatArray(s_direct3dDevice, "g_meshPosition_screen",
                                               &s_meshPosition_screen.x, 2);
  ReleaseAndClear(messages);

  IDirect3DVertexShader9 *shader = nullptr;
  const bool created = SUCCEEDED(s_direct3dDevice->CreateVertexShader(
      static_cast<const DWORD *>(code->GetBufferPointer()), &shader));
  if (created)
    *destination = shader;
  else
    ShowErrorBox("DirectX failed to create the vertex shader", "No Vertex Shader");
  ReleaseAndClear(code);
  return created;
}
