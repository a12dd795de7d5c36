#include "material/Shaders.h"

#include "messages/ErrorBox.h"
#include "movement/Movement.h"
#include "shared/ReleaseAndClear.h"
#include "shared/SharedState.h"
#include "sources/CompilerQuotes.h"

#include <cstdio>
#include <cstring>

namespace {

const char kFragmentCompilePrefix[] =
    "DirectX failed to compiled the fragment shader from the file ";
const char kVertexCompilePrefix[] = "DirectX failed to compiled the vertex shader from the file ";

// The compiler's listing: Wine's does not always end it with a zero, so the
// buffer's size bounds it.
std::string Listing(const char *messages, size_t size) {
  const void *end = std::memchr(messages, '\0', size);
  return std::string(messages, end ? static_cast<const char *>(end) - messages : size);
}

// The compiler's include handler: every file that the compiler reads, the
// source too under Wine, is asked for here and read by the program itself
// (StageSources.h). Nothing may be thrown back into the compiler.
class IncludeHandler final : public ID3DXInclude {
public:
  explicit IncludeHandler(StageSources *sources) : sources_(sources) {}

  STDMETHOD(Open)
  (D3DXINCLUDE_TYPE, const char *name, const void *parent, const void **data,
   UINT *bytes) override {
    if (name == nullptr || data == nullptr || bytes == nullptr)
      return E_INVALIDARG;
    try {
      size_t size = 0;
      const char *opened = sources_->Open(name, parent, &size);
      if (opened == nullptr)
        return E_FAIL;
      *data = opened;
      *bytes = static_cast<UINT>(size);
      return S_OK;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }
  STDMETHOD(Close)(const void *data) override {
    sources_->Close(data);
    return S_OK;
  }

private:
  StageSources *sources_;
};

// A result of Direct3D's by its name, where it is one that a device gives
// when it makes a shader, and its number.
std::string ResultName(HRESULT result) {
  struct Named {
    HRESULT result;
    const char *name;
  };
  static const Named kNamed[] = {{D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
                                 {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
                                 {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
                                 {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
                                 {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR"},
                                 {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
                                 {E_INVALIDARG, "E_INVALIDARG"},
                                 {E_FAIL, "E_FAIL"}};
  char number[16];
  std::snprintf(number, sizeof(number), "0x%08lX", static_cast<unsigned long>(result));
  for (const Named &named : kNamed)
    if (named.result == result)
      return std::string(named.name) + " (" + number + ")";
  return number;
}

// The listing of a compile that gave code, kept before its buffer is
// released: it is shown only when the device does not make the shader.
std::string Warnings(const CompiledStage &compiled) {
  if (compiled.messages == nullptr)
    return "";
  return Listing(static_cast<const char *>(compiled.messages->GetBufferPointer()),
                 compiled.messages->GetBufferSize());
}

// Why the device did not make the stage's shader: what it said, and what
// the compiler said of the code, which often says more (Wine's compiler
// can give code that it has said is wrong).
std::string CreationFailure(const char *stage, HRESULT result, const std::string &warnings) {
  std::string why = std::string("DirectX failed to create the ") + stage +
                    " shader: the device refused it with " + ResultName(result);
  if (warnings.find_first_not_of(" \t\r\n") != std::string::npos)
    why += "\nThe compiler said:\n" + warnings;
  return why;
}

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
  std::string text = std::string(prefix) + path;
  if (messages)
    text += ":\n" + Listing(messages, messagesSize);
  return text;
}

bool CompileStage(ShaderStage stage, const std::string &path, CompiledStage *compiled) {
  compiled->ReleaseAll();
  compiled->sourceFileRefusal.clear();
  compiled->readRefusal.clear();
  StageSources sources(path);
  compiled->files = sources.Files();
  compiled->source =
      CheckFileOnDisk(path, kShaderFileCap, "a shader source", &compiled->sourceFileRefusal);
  const size_t pathBytes = QuotedPathBytes(path);
  if (compiled->source == FileState::kOnDisk && pathBytes > kQuotedPathCap) {
    compiled->source = FileState::kRefused;
    compiled->sourceFileRefusal = "has a path of " + std::to_string(pathBytes) +
                                  " bytes as the compiler quotes it, more than the " +
                                  std::to_string(kQuotedPathCap) +
                                  " that a shader's path may have: " + path;
  }
  if (compiled->source != FileState::kOnDisk)
    return false;
  IncludeHandler handler(&sources);

  // The source is read and checked first, as every file is: the compiler
  // of Windows reads it itself.
  size_t size = 0;
  if (const char *source = sources.Open(path.c_str(), nullptr, &size))
    sources.Close(source);
  bool parse = sources.Refusal().empty();

  // The preprocessor's pass: what its macros and includes make is what the
  // compiler parses and quotes, so it is checked before the compile. A pass
  // that fails, or a file it was refused, fails the compile's own
  // preprocessing at the same place, before anything is parsed, and the
  // compile then gives its listing, with the right names in it.
  if (parse) {
    sources.BeginPass();
    ID3DXBuffer *text = nullptr;
    ID3DXBuffer *messages = nullptr;
    const HRESULT expanded =
        D3DXPreprocessShaderFromFileA(path.c_str(), nullptr, &handler, &text, &messages);
    if (SUCCEEDED(expanded) && text && sources.Refusal().empty()) {
      compiled->readRefusal =
          LongQuoteInExpanded(path, Listing(static_cast<const char *>(text->GetBufferPointer()),
                                            text->GetBufferSize()));
      parse = compiled->readRefusal.empty();
    }
    ReleaseAndClear(messages);
    ReleaseAndClear(text);
  }
  // Nothing of a source refused, or of a text that the compiler would quote
  // past a bound, is parsed.
  if (!parse) {
    compiled->files = sources.Files();
    if (compiled->readRefusal.empty())
      compiled->readRefusal = sources.Refusal();
    return false;
  }

  sources.BeginPass();
  const char *profile = stage == ShaderStage::kVertex ? "vs_3_0" : "ps_3_0";
  const HRESULT result =
      D3DXCompileShaderFromFileA(path.c_str(), nullptr, &handler, "main", profile, 0,
                                 &compiled->code, &compiled->messages, &compiled->constants);
  compiled->files = sources.Files();
  compiled->readRefusal = sources.Refusal();
  return SUCCEEDED(result) && compiled->readRefusal.empty();
}

std::string FailureText(ShaderStage stage, const std::string &path, const CompiledStage &compiled) {
  const bool vertex = stage == ShaderStage::kVertex;
  const char *prefix = vertex ? kVertexCompilePrefix : kFragmentCompilePrefix;
  if (compiled.source == FileState::kRefused)
    return std::string(vertex ? "The vertex shader's source " : "The fragment shader's source ") +
           compiled.sourceFileRefusal;
  // What the compiler says of a source that it cannot open, without the
  // compiler: the program's own open decides.
  if (compiled.source == FileState::kCannotOpen)
    return CompileFailureText(prefix, path.c_str(), nullptr, 0);
  ID3DXBuffer *messages = compiled.messages;
  const char *listing =
      messages ? static_cast<const char *>(messages->GetBufferPointer()) : nullptr;
  const size_t listingSize = messages ? messages->GetBufferSize() : 0;
  if (compiled.readRefusal.empty())
    return CompileFailureText(prefix, path.c_str(), listing, listingSize);
  // A file that the source includes, refused: why first, then what the
  // compiler said of it.
  std::string reason = compiled.readRefusal;
  if (listing)
    reason += "\n" + Listing(listing, listingSize);
  return CompileFailureText(prefix, path.c_str(), reason.c_str(), reason.size());
}

bool InstallShader(CompiledStage *compiled, const MaterialFields &fields,
                   IDirect3DPixelShader9 **destination, std::string *why) {
  if (compiled->constants) {
    if (fields.hasColor) {
      const float colorModifier[3] = {static_cast<float>(fields.color[0]) / 255.0f,
                                      static_cast<float>(fields.color[1]) / 255.0f,
                                      static_cast<float>(fields.color[2]) / 255.0f};
      compiled->constants->SetFloatArray(s_direct3dDevice, "g_colorModifier", colorModifier, 3);
    } else {
      compiled->constants->SetDefaults(s_direct3dDevice);
    }
  }
  // The values now live in the device's registers; nothing else sets them.
  ReleaseAndClear(compiled->constants);
  // Warnings of a successful compile are not shown, unless the device
  // does not make its shader.
  const std::string warnings = Warnings(*compiled);
  ReleaseAndClear(compiled->messages);

  IDirect3DPixelShader9 *shader = nullptr;
  const HRESULT result = s_direct3dDevice->CreatePixelShader(
      static_cast<const DWORD *>(compiled->code->GetBufferPointer()), &shader);
  const bool created = SUCCEEDED(result);
  if (created) {
    ReleaseAndClear(*destination);
    *destination = shader;
  } else {
    *why = CreationFailure("fragment", result, warnings);
  }
  ReleaseAndClear(compiled->code);
  return created;
}

bool InstallShader(CompiledStage *compiled, const MaterialFields &,
                   IDirect3DVertexShader9 **destination, std::string *why) {
  // The frame sets the position through the table of the shader it draws
  // with, so the table goes with the shader.
  ID3DXConstantTable *constants = compiled->constants;
  compiled->constants = nullptr;
  if (constants)
    constants->SetFloatArray(s_direct3dDevice, "g_meshPosition_screen", &s_meshPosition_screen.x,
                             2);
  const std::string warnings = Warnings(*compiled);
  ReleaseAndClear(compiled->messages);

  IDirect3DVertexShader9 *shader = nullptr;
  const HRESULT result = s_direct3dDevice->CreateVertexShader(
      static_cast<const DWORD *>(compiled->code->GetBufferPointer()), &shader);
  const bool created = SUCCEEDED(result);
  if (!created)
    *why = CreationFailure("vertex", result, warnings);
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

namespace {

// Start-up load of one stage: compile, then install. A failure of either
// goes in the stage's box.
template <typename Shader>
bool LoadShader(ShaderStage stage, const std::string &path, const MaterialFields &fields,
                Shader **destination, std::vector<StampedFile> *files) {
  CompiledStage compiled;
  const bool built = CompileStage(stage, path, &compiled);
  if (files)
    *files = compiled.files;
  std::string why = built ? std::string() : FailureText(stage, path, compiled);
  if (built && InstallShader(&compiled, fields, destination, &why))
    return true;
  ShowErrorBox(s_renderingWindow, why,
               stage == ShaderStage::kVertex ? "No Vertex Shader" : "No Fragment Shader");
  return false;
}

} // namespace

bool LoadFragmentShader(const std::string &path, const MaterialFields &fields,
                        IDirect3DPixelShader9 **destination, std::vector<StampedFile> *files) {
  return LoadShader(ShaderStage::kFragment, path, fields, destination, files);
}

bool LoadVertexShader(const std::string &path, const MaterialFields &fields,
                      IDirect3DVertexShader9 **destination, std::vector<StampedFile> *files) {
  Movement::ResetPosition();
  return LoadShader(ShaderStage::kVertex, path, fields, destination, files);
}
