#pragma once

#include "StrictInterfaces.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Fakes of the Direct3D 9 and D3DX objects that the program uses. Each keeps a
// reference count, records its calls in the CallLog and can be told to fail.
// Objects live until Reset, so that a test can look at them after release.
namespace FakeD3D {

// Step names that State::failing accepts: "Direct3DCreate9", "CreateDevice",
// "GetCreationParameters", "CreateVertexDeclaration", "SetVertexDeclaration",
// "CreateVertexBuffer", "VertexBuffer::Lock", "VertexBuffer::Unlock",
// "CreateIndexBuffer", "IndexBuffer::Lock", "IndexBuffer::Unlock",
// "CreateVertexShader", "CreatePixelShader".

struct Tracked {
  virtual ~Tracked() = default;
  std::string label;
  ULONG refs = 1;
};

template <typename Strict> class Counted : public Strict, public Tracked {
public:
  ULONG STDMETHODCALLTYPE AddRef() override {
    return ++refs;
  }
  ULONG STDMETHODCALLTYPE Release() override;

protected:
  // The fake lives on after its last release, so that a test can look at it;
  // the program must not use it then.
  void CheckAlive(const char *what) const {
    if (refs == 0)
      ADD_FAILURE() << label << ": " << what << " after its release";
  }
};

class VertexDeclaration : public Counted<StrictIDirect3DVertexDeclaration9> {
public:
  std::vector<D3DVERTEXELEMENT9> elements;
};

// A vertex or index buffer: the steps it can be told to fail are named after
// its label, "VertexBuffer::Lock" for "vertexBuffer".
template <typename Strict> class LockableBuffer : public Counted<Strict> {
public:
  HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, void **data, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE Unlock() override;
  // What was written, read as records of the given type.
  template <typename Record> std::vector<Record> As() const {
    std::vector<Record> records(bytes.size() / sizeof(Record));
    std::memcpy(records.data(), bytes.data(), records.size() * sizeof(Record));
    return records;
  }
  DWORD usage = 0;
  std::vector<uint8_t> bytes;
  bool locked = false;
};

using VertexBuffer = LockableBuffer<StrictIDirect3DVertexBuffer9>;
using IndexBuffer = LockableBuffer<StrictIDirect3DIndexBuffer9>;

class VertexShader : public Counted<StrictIDirect3DVertexShader9> {};
class PixelShader : public Counted<StrictIDirect3DPixelShader9> {};

class Buffer : public Counted<StrictID3DXBuffer> {
public:
  void *STDMETHODCALLTYPE GetBufferPointer() override {
    CheckAlive("GetBufferPointer");
    return bytes.data();
  }
  DWORD STDMETHODCALLTYPE GetBufferSize() override {
    CheckAlive("GetBufferSize");
    return static_cast<DWORD>(bytes.size());
  }
  std::vector<char> bytes;
};

class ConstantTable : public Counted<StrictID3DXConstantTable> {
public:
  HRESULT STDMETHODCALLTYPE SetFloatArray(IDirect3DDevice9 *device, D3DXHANDLE constant,
                                          const float *values, UINT count) override;
  HRESULT STDMETHODCALLTYPE SetDefaults(IDirect3DDevice9 *device) override;
  std::map<std::string, std::vector<float>> floats;
  int setDefaultsCalls = 0;
};

class Device : public Counted<StrictIDirect3DDevice9> {
public:
  HRESULT STDMETHODCALLTYPE
  GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *parameters) override;
  HRESULT STDMETHODCALLTYPE CreateVertexDeclaration(
      const D3DVERTEXELEMENT9 *elements, IDirect3DVertexDeclaration9 **declaration) override;
  HRESULT STDMETHODCALLTYPE SetVertexDeclaration(IDirect3DVertexDeclaration9 *declaration) override;
  HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                               IDirect3DVertexBuffer9 **buffer,
                                               HANDLE *sharedHandle) override;
  HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format,
                                              D3DPOOL pool, IDirect3DIndexBuffer9 **buffer,
                                              HANDLE *sharedHandle) override;
  HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD *function,
                                               IDirect3DVertexShader9 **shader) override;
  HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD *function,
                                              IDirect3DPixelShader9 **shader) override;
  HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT *rects, DWORD flags, D3DCOLOR color,
                                  float z, DWORD stencil) override;
  HRESULT STDMETHODCALLTYPE BeginScene() override;
  HRESULT STDMETHODCALLTYPE SetVertexShader(IDirect3DVertexShader9 *shader) override;
  HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9 *shader) override;
  HRESULT STDMETHODCALLTYPE SetStreamSource(UINT stream, IDirect3DVertexBuffer9 *buffer,
                                            UINT offset, UINT stride) override;
  HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9 *buffer) override;
  HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex,
                                                 UINT minVertex, UINT vertexCount, UINT startIndex,
                                                 UINT primitiveCount) override;
  HRESULT STDMETHODCALLTYPE EndScene() override;
  HRESULT STDMETHODCALLTYPE Present(const RECT *source, const RECT *destination, HWND window,
                                    const RGNDATA *dirty) override;
  DWORD behaviorFlags = 0;
  IDirect3DVertexDeclaration9 *boundDeclaration = nullptr;
};

class Direct3D9 : public Counted<StrictIDirect3D9> {
public:
  HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                         DWORD behaviorFlags, D3DPRESENT_PARAMETERS *parameters,
                                         IDirect3DDevice9 **device) override;
};

struct CreateDeviceCall {
  UINT adapter;
  D3DDEVTYPE type;
  HWND focusWindow;
  DWORD behaviorFlags;
  D3DPRESENT_PARAMETERS parameters;
};

struct CompileCall {
  std::string path;
  bool defines;
  bool include;
  std::string entry;
  std::string profile;
  DWORD flags;
};

// How D3DXCompileShaderFromFileA answers for one profile. Given an include
// handler, it reads through it as Wine's compiler does: the source first,
// by its path and with no parent, then each of `includes` as an #include
// names it, from the source (or, `nested`, from the include before it). A
// source that cannot be opened fails the compile with no listing, an
// include that cannot be with Wine's listing for it.
struct CompileSetup {
  bool fail = false;
  bool handsBackOnFailure = false; // a failed compile still gives code and constants
  bool messages = false;           // returns a message buffer
  std::string messageText;         // its text
  bool terminateText = true;       // with or without a closing zero, as Wine may give it
  std::vector<std::string> includes;
  bool nested = false;
};

struct State {
  std::set<std::string> failing;
  // What GetCreationParameters reports; by default the flags the device was
  // created with.
  bool overrideBehaviorFlags = false;
  DWORD reportedBehaviorFlags = 0;
  std::map<std::string, CompileSetup> compile;
  // How D3DXPreprocessShaderFromFileA answers: given an include handler, it
  // reads the source through it, then each file that a line `#include
  // "name"` of a file read names, with that file's bytes as the parent, and
  // gives their texts one after the other; or, when `preprocessed` is set,
  // that text. A file that cannot be opened fails it with Wine's listing,
  // and `failPreprocess` fails it with none.
  std::optional<std::string> preprocessed;
  bool failPreprocess = false;
  // Runs as a compile begins, before it reads its path.
  std::function<void()> beforeCompile;

  std::vector<std::unique_ptr<Tracked>> objects;
  std::map<const void *, Tracked *> byInterface;
  std::vector<UINT> direct3dCreateVersions;
  std::vector<CreateDeviceCall> createDeviceCalls;
  std::vector<CompileCall> compileCalls;
  // What each compile was given through the include handler, the source
  // first: by profile, the bytes of each file.
  std::map<std::string, std::vector<std::string>> compileReads;
  // What the preprocessor was given through the handler, the source first.
  std::vector<std::string> preprocessReads;

  Device *device = nullptr;
  VertexDeclaration *declaration = nullptr;
  VertexBuffer *vertexBuffer = nullptr;
  IndexBuffer *indexBuffer = nullptr;
  std::map<std::string, ConstantTable *> constantTables; // by profile
  std::vector<Buffer *> buffers;

  bool Fails(const std::string &step) const {
    return failing.count(step) != 0;
  }
};

extern State state;

void Reset();
// A device as CreateDevice makes it (hardware vertex processing), and a
// compile's constant table for a profile, for a test that needs one and
// nothing around it.
Device *MakeDevice();
ConstantTable *MakeConstantTable(const std::string &profile);
// The label of a fake object ("device", "vertexBuffer", "code(vs_3_0)"...),
// "null" for a null pointer.
std::string Label(const void *object);
// The labels of the objects whose reference count is not back to zero.
std::vector<std::string> Unreleased();

} // namespace FakeD3D
