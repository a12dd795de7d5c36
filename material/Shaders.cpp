#include "material/Shaders.h"

#include "graphics/GraphicsState.h"
#include "material/ShaderState.h"
#include "movement/MovementState.h"

#include <cstring>

ID3DXConstantTable *s_vertexShaderConstantTable = nullptr;

namespace {

const char kFragmentCompilePrefix[] =
    "DirectX failed to compiled the fragment shader from the file ";
const char kVertexCompilePrefix[] = "DirectX failed to compiled the vertex shader from the file ";

void ShowShaderError(const std::string &text, const char *caption) {
  MessageBoxA(s_renderingWindow, text.c_str(), caption, MB_ICONERROR);
}

void ReportCompileFailure(const char *prefix, const char *path, ID3DXBuffer *messages,
                          const char *caption) {
  const char *text = messages ? static_cast<const char *>(messages->GetBufferPointer()) : nullptr;
  const size_t size = messages ? messages->GetBufferSize() : 0;
  ShowShaderError(CompileFailureText(prefix, path, text, size), caption);
}

template <typename Object> void Release(Object *&object) {
  if (object) {
    object->Release();
    object = nullptr;
  }
}

} // namespace

std::string CompileFailureText(const char *prefix, const char *path, const char *messages,
                               size_t messagesSize) {
  std::string text = std::string(prefix) + path;
  if (messages) {
    // Wine's compiler does not always end its listing with a zero, so the
    // buffer's size bounds it.
    const void *end = std::memchr(messages, '\0', messagesSize);
    const size_t length = end ? static_cast<const char *>(end) - messages : messagesSize;
    text += ":\n";
    text.append(messages, length);
  }
  return text;
}

bool LoadFragmentShader(const char *path, const int *colour, IDirect3DPixelShader9 **destination) {
  ID3DXBuffer *code = nullptr;
  ID3DXBuffer *messages = nullptr;
  ID3DXConstantTable *constants = nullptr;
  const HRESULT compiled = D3DXCompileShaderFromFileA(path, nullptr, nullptr, "main", "ps_3_0", 0,
                                                      &code, &messages, &constants);
  if (FAILED(compiled)) {
    ReportCompileFailure(kFragmentCompilePrefix, path, messages, "No Fragment Shader");
    Release(messages);
    Release(code);
    Release(constants);
    return false;
  }

  if (constants) {
    if (colour) {
      const float colourModifier[3] = {static_cast<float>(colour[0]) / 255.0f,
                                       static_cast<float>(colour[1]) / 255.0f,
                                       static_cast<float>(colour[2]) / 255.0f};
      constants->SetFloatArray(s_direct3dDevice, "g_colorModifier", colourModifier, 3);
    } else {
      constants->SetDefaults(s_direct3dDevice);
    }
  }
  // The values now live in the device's registers; nothing else sets them.
  Release(constants);
  // Warnings of a successful compile are not shown.
  Release(messages);

  IDirect3DPixelShader9 *shader = nullptr;
  const bool created = SUCCEEDED(s_direct3dDevice->CreatePixelShader(
      static_cast<const DWORD *>(code->GetBufferPointer()), &shader));
  if (created)
    *destination = shader;
  else
    ShowShaderError("DirectX failed to create the fragment shader", "No Fragment Shader");
  Release(code);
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
    Release(messages);
    Release(code);
    Release(s_vertexShaderConstantTable);
    return false;
  }

  if (s_vertexShaderConstantTable)
    s_vertexShaderConstantTable->SetFloatArray(s_direct3dDevice, "g_meshPosition_screen",
                                               &s_meshPosition_screen.x, 2);
  Release(messages);

  IDirect3DVertexShader9 *shader = nullptr;
  const bool created = SUCCEEDED(s_direct3dDevice->CreateVertexShader(
      static_cast<const DWORD *>(code->GetBufferPointer()), &shader));
  if (created)
    *destination = shader;
  else
    ShowShaderError("DirectX failed to create the vertex shader", "No Vertex Shader");
  Release(code);
  return created;
}
