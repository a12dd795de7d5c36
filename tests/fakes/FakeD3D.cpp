/*
 * Stands in for Direct3D 9 and D3DX with objects that log their calls through CallLog and answer
 * from the shared `state`. A test scripts failures and compile results in `state`; the code under
 * test then calls the free functions and the device, and Create enters each new object in `state`
 * so that Label can name it in later log entries. Where a step can be scripted to fail, the call
 * is logged first, so a failed attempt shows in the log too. Release just counts down, so an
 * object stays listed at zero references and Unreleased can report those that are still held.
 */
#include "fakes/FakeD3D.h"

#include "fakes/CallLog.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace FakeD3D {

State state;

// Replacing the whole State drops the objects, the lookup by interface and the scripted failures
// together. A pointer from before the reset is no longer found by Label.
void Reset() {
  state = State();
}

std::string Label(const void *object) {
  if (object == nullptr)
    return "null";
  // The lookup goes by address, so it needs the same interface pointer that Create entered.
  const auto found = state.byInterface.find(object);
  if (found != state.byInterface.end())
    return found->second->label;
  // Shader code travels as a bare pointer to its bytes, not as an interface, so it is matched by
  // where a buffer's bytes begin. Code compiled for profile "vs_2_0" is thus logged as
  // "code(vs_2_0)". A pointer into the middle of a buffer is "unknown".
  for (Buffer *buffer : state.buffers)
    if (buffer->bytes.data() == object)
      return buffer->label;
  return "unknown";
}

// An object labelled "device" with two references left is listed as "device (2)". An empty result
// means that all references were given back.
std::vector<std::string> Unreleased() {
  std::vector<std::string> labels;
  for (const auto &object : state.objects)
    if (object->refs != 0)
      labels.push_back(object->label + " (" + std::to_string(object->refs) + ")");
  return labels;
}

template <typename Strict> ULONG STDMETHODCALLTYPE Counted<Strict>::Release() {
  RECORD_CALL("Release(" + label + ")");
  // Counting below zero would wrap around to a huge unsigned result. The count stays at zero
  // instead, and the test is marked as failed but goes on.
  if (refs == 0) {
    ADD_FAILURE() << label << " was released more often than it was referenced";
    return 0;
  }
  return --refs;
}

// The body of Release is in this source file, so other files can link to it just for the types
// instantiated here. A fake built on a further interface needs its own line.
template class Counted<StrictIDirect3D9>;
template class Counted<StrictIDirect3DDevice9>;
template class Counted<StrictIDirect3DVertexDeclaration9>;
template class Counted<StrictIDirect3DVertexBuffer9>;
template class Counted<StrictIDirect3DIndexBuffer9>;
template class Counted<StrictIDirect3DVertexShader9>;
template class Counted<StrictIDirect3DPixelShader9>;
template class Counted<StrictID3DXBuffer>;
template class Counted<StrictID3DXConstantTable>;

} // namespace FakeD3D

using FakeD3D::state;

namespace {

template <typename Fake, typename Interface> Fake *Create(const std::string &label) {
  Fake *object = new Fake;
  object->label = label;
  state.objects.emplace_back(static_cast<FakeD3D::Tracked *>(object));
  // The object has Tracked and the interface as separate bases, which may lie at different
  // addresses. The cast comes before the pointer turns into an untyped key, so that the key equals
  // the pointer that callers hold and pass back.
  state.byInterface[static_cast<Interface *>(object)] = object;
  return object;
}

std::string Hex(unsigned long long value) {
  char text[32];
  std::snprintf(text, sizeof(text), "0x%llx", value);
  return text;
}

std::string Number(double value) {
  char text[32];
  // Nine significant digits tell any two different floats apart. 0.5 shows as "0.5", while the
  // float nearest to 0.1 shows as "0.100000001".
  std::snprintf(text, sizeof(text), "%.9g", value);
  return text;
}

std::string Floats(const float *values, UINT count) {
  std::string text = "[";
  for (UINT i = 0; i < count; ++i)
    text += (i ? ", " : "") + Number(values[i]);
  return text + "]";
}

// Flags and values by the names the platform gives them, so that a call log
// reads as the call was written; a value without a name shows as a number.
std::string Flags(DWORD value, std::initializer_list<std::pair<DWORD, const char *>> names) {
  std::string text;
  // A name that matches takes its bits out of the value, so what remains at the end has no name.
  // D3DLOCK_DISCARD with an extra bit 0x1 gives "D3DLOCK_DISCARD|0x1".
  for (const auto &name : names)
    if (value & name.first) {
      text += (text.empty() ? "" : "|") + std::string(name.second);
      value &= ~name.first;
    }
  // The empty text is tested as well so that a value of zero shows as "0x0" and not as nothing.
  if (value || text.empty())
    text += (text.empty() ? "" : "|") + Hex(value);
  return text;
}

std::string Usage(DWORD usage) {
  return Flags(usage, {{D3DUSAGE_WRITEONLY, "D3DUSAGE_WRITEONLY"},
                       {D3DUSAGE_SOFTWAREPROCESSING, "D3DUSAGE_SOFTWAREPROCESSING"},
                       {D3DUSAGE_DYNAMIC, "D3DUSAGE_DYNAMIC"}});
}

std::string LockFlags(DWORD flags) {
  return Flags(flags, {{D3DLOCK_DISCARD, "D3DLOCK_DISCARD"},
                       {D3DLOCK_NOOVERWRITE, "D3DLOCK_NOOVERWRITE"},
                       {D3DLOCK_READONLY, "D3DLOCK_READONLY"}});
}

std::string ClearFlags(DWORD flags) {
  return Flags(flags, {{D3DCLEAR_TARGET, "D3DCLEAR_TARGET"},
                       {D3DCLEAR_ZBUFFER, "D3DCLEAR_ZBUFFER"},
                       {D3DCLEAR_STENCIL, "D3DCLEAR_STENCIL"}});
}

// A value by its name among those given, or as a number.
std::string Named(long long value,
                  std::initializer_list<std::pair<long long, const char *>> names) {
  for (const auto &name : names)
    if (value == name.first)
      return name.second;
  return std::to_string(value);
}

std::string Format(D3DFORMAT format) {
  return Named(format, {{D3DFMT_INDEX16, "D3DFMT_INDEX16"}, {D3DFMT_INDEX32, "D3DFMT_INDEX32"}});
}

std::string Pool(D3DPOOL pool) {
  return Named(pool, {{D3DPOOL_DEFAULT, "D3DPOOL_DEFAULT"},
                      {D3DPOOL_MANAGED, "D3DPOOL_MANAGED"},
                      {D3DPOOL_SYSTEMMEM, "D3DPOOL_SYSTEMMEM"}});
}

std::string Primitive(D3DPRIMITIVETYPE type) {
  return Named(type, {{D3DPT_TRIANGLELIST, "D3DPT_TRIANGLELIST"},
                      {D3DPT_TRIANGLESTRIP, "D3DPT_TRIANGLESTRIP"}});
}

std::string Name(D3DXHANDLE handle) {
  // D3DX accepts a constant's name in place of a handle, and the fakes rely on that: a handle that
  // is not null is read as zero-terminated text.
  return handle ? handle : "null";
}

// "vertexBuffer" fails at steps named "VertexBuffer::...".
std::string StepPrefix(std::string label) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can have.
  label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
  return label;
}

} // namespace

namespace FakeD3D {

// The label gives both the log entry and the name of the step to fail. A buffer labelled
// "vertexBuffer" logs "VertexBuffer::Lock(0, 64, D3DLOCK_DISCARD)" and fails when
// "VertexBuffer::Lock" is scripted.
template <typename Strict>
HRESULT STDMETHODCALLTYPE LockableBuffer<Strict>::Lock(UINT offset, UINT size, void **data,
                                                       DWORD flags) {
  // Here `this->` is required: label comes from a base that depends on the template parameter,
  // where a plain name is not looked up.
  const std::string kind = StepPrefix(this->label);
  RECORD_CALL(kind + "::Lock(" + std::to_string(offset) + ", " + std::to_string(size) + ", " +
              LockFlags(flags) + ")");
  if (state.Fails(kind + "::Lock"))
    return D3DERR_INVALIDCALL;
  // The pointer leads straight into the buffer's own bytes, so what the caller writes can be read
  // there by a test afterwards. A failed lock returns earlier and leaves both `locked` and the
  // caller's pointer as they were.
  locked = true;
  *data = bytes.data() + offset;
  return D3D_OK;
}

template <typename Strict> HRESULT STDMETHODCALLTYPE LockableBuffer<Strict>::Unlock() {
  const std::string kind = StepPrefix(this->label);
  RECORD_CALL(kind + "::Unlock");
  if (state.Fails(kind + "::Unlock"))
    return D3DERR_INVALIDCALL;
  // A scripted failure returns before this line, so the buffer then still counts as locked.
  locked = false;
  return D3D_OK;
}

template class LockableBuffer<StrictIDirect3DVertexBuffer9>;
template class LockableBuffer<StrictIDirect3DIndexBuffer9>;

HRESULT STDMETHODCALLTYPE ConstantTable::SetFloatArray(IDirect3DDevice9 *device,
                                                       D3DXHANDLE constant, const float *values,
                                                       UINT count) {
  CheckAlive("SetFloatArray");
  // With recording off, the values are neither formatted nor stored, so `floats` keeps those of
  // the last recorded call. The check that the table is alive comes first and is made either way.
  if (!CallLog::On())
    return D3D_OK;
  CallLog::Record("SetFloatArray(" + label + ", " + Label(device) + ", " + Name(constant) + ", " +
                  Floats(values, count) + ")");
  // Assigning replaces the earlier values, so a shorter array leaves no tail of a longer one
  // behind.
  floats[Name(constant)].assign(values, values + count);
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE ConstantTable::SetDefaults(IDirect3DDevice9 *device) {
  CheckAlive("SetDefaults");
  RECORD_CALL("SetDefaults(" + label + ", " + Label(device) + ")");
  // Counted whether or not calls are being recorded, unlike the values in SetFloatArray.
  ++setDefaultsCalls;
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *parameters) {
  RECORD_CALL("GetCreationParameters");
  if (state.Fails("GetCreationParameters"))
    return D3DERR_INVALIDCALL;
  parameters->AdapterOrdinal = 0;
  parameters->DeviceType = D3DDEVTYPE_HAL;
  parameters->hFocusWindow = nullptr;
  // The override lets a test have the device report other flags than those it was created with,
  // for instance software instead of hardware vertex processing.
  parameters->BehaviorFlags =
      state.overrideBehaviorFlags ? state.reportedBehaviorFlags : behaviorFlags;
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::CreateVertexDeclaration(
    const D3DVERTEXELEMENT9 *elements, IDirect3DVertexDeclaration9 **declaration) {
  RECORD_CALL("CreateVertexDeclaration");
  if (state.Fails("CreateVertexDeclaration"))
    return E_OUTOFMEMORY;
  VertexDeclaration *created =
      Create<VertexDeclaration, IDirect3DVertexDeclaration9>("declaration");
  // Up to and with the end marker, which has stream 0xFF.
  for (const D3DVERTEXELEMENT9 *element = elements;; ++element) {
    created->elements.push_back(*element);
    // The size limit ends the copy after 65 elements when no end marker turns up, so that the loop
    // cannot run on without end.
    if (element->Stream == 0xFF || created->elements.size() > 64)
      break;
  }
  state.declaration = created;
  *declaration = created;
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetVertexDeclaration(IDirect3DVertexDeclaration9 *declaration) {
  RECORD_CALL("SetVertexDeclaration(" + Label(declaration) + ")");
  if (state.Fails("SetVertexDeclaration"))
    return D3DERR_INVALIDCALL;
  // Binding takes no reference, so a bound declaration adds nothing to what Unreleased reports.
  boundDeclaration = declaration;
  return D3D_OK;
}

// The object is created after the scripted failure has been ruled out. A failed call therefore
// leaves the caller's pointer and `state.vertexBuffer` untouched and adds nothing that would need
// a release.
HRESULT STDMETHODCALLTYPE Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf,
                                                     D3DPOOL pool, IDirect3DVertexBuffer9 **buffer,
                                                     HANDLE *sharedHandle) {
  RECORD_CALL("CreateVertexBuffer(" + std::to_string(length) + ", " + Usage(usage) + ", " +
              Hex(fvf) + ", " + Pool(pool) + ", " + Label(sharedHandle) + ")");
  if (state.Fails("CreateVertexBuffer"))
    return E_OUTOFMEMORY;
  VertexBuffer *created = Create<VertexBuffer, IDirect3DVertexBuffer9>("vertexBuffer");
  created->usage = usage;
  // Bytes that the caller does not write keep this filler, so a test can tell them from zeros that
  // were written on purpose.
  created->bytes.assign(length, 0xCD);
  state.vertexBuffer = created;
  *buffer = created;
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format,
                                                    D3DPOOL pool, IDirect3DIndexBuffer9 **buffer,
                                                    HANDLE *sharedHandle) {
  RECORD_CALL("CreateIndexBuffer(" + std::to_string(length) + ", " + Usage(usage) + ", " +
              Format(format) + ", " + Pool(pool) + ", " + Label(sharedHandle) + ")");
  if (state.Fails("CreateIndexBuffer"))
    return E_OUTOFMEMORY;
  IndexBuffer *created = Create<IndexBuffer, IDirect3DIndexBuffer9>("indexBuffer");
  created->usage = usage;
  created->bytes.assign(length, 0xCD);
  // `state` points to the newest index buffer; earlier ones stay in the list of objects.
  state.indexBuffer = created;
  *buffer = created;
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::CreateVertexShader(const DWORD *function,
                                                     IDirect3DVertexShader9 **shader) {
  // The code is not read or copied. Its label in the log shows which compile result the caller
  // passed on.
  RECORD_CALL("CreateVertexShader(" + Label(function) + ")");
  if (state.Fails("CreateVertexShader"))
    return D3DERR_INVALIDCALL;
  VertexShader *created = Create<VertexShader, IDirect3DVertexShader9>("vertexShader");
  *shader = created;
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::CreatePixelShader(const DWORD *function,
                                                    IDirect3DPixelShader9 **shader) {
  RECORD_CALL("CreatePixelShader(" + Label(function) + ")");
  if (state.Fails("CreatePixelShader"))
    return D3DERR_INVALIDCALL;
  // The label differs from the interface's wording, so binding this object is logged as
  // "SetPixelShader(fragmentShader)".
  PixelShader *created = Create<PixelShader, IDirect3DPixelShader9>("fragmentShader");
  *shader = created;
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::Clear(DWORD count, const D3DRECT *rects, DWORD flags,
                                        D3DCOLOR color, float z, DWORD stencil) {
  // Clearing the whole target to opaque black at depth 1 is logged as "Clear(0, null,
  // D3DCLEAR_TARGET|D3DCLEAR_ZBUFFER, 0xff000000, 1, 0)".
  RECORD_CALL("Clear(" + std::to_string(count) + ", " + Label(rects) + ", " + ClearFlags(flags) +
              ", " + Hex(color) + ", " + Number(z) + ", " + std::to_string(stencil) + ")");
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::BeginScene() {
  RECORD_CALL("BeginScene");
  return D3D_OK;
}

// Unlike SetVertexDeclaration, this keeps no binding and cannot be scripted to fail; a test sees
// the call in the log alone.
HRESULT STDMETHODCALLTYPE Device::SetVertexShader(IDirect3DVertexShader9 *shader) {
  RECORD_CALL("SetVertexShader(" + Label(shader) + ")");
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetPixelShader(IDirect3DPixelShader9 *shader) {
  RECORD_CALL("SetPixelShader(" + Label(shader) + ")");
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9 *buffer,
                                                  UINT offset, UINT stride) {
  RECORD_CALL("SetStreamSource(" + std::to_string(stream) + ", " + Label(buffer) + ", " +
              std::to_string(offset) + ", " + std::to_string(stride) + ")");
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetIndices(IDirect3DIndexBuffer9 *buffer) {
  RECORD_CALL("SetIndices(" + Label(buffer) + ")");
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex,
                                                       UINT minVertex, UINT vertexCount,
                                                       UINT startIndex, UINT primitiveCount) {
  // Two triangles over four vertices are logged as "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0,
  // 4, 0, 2)". The counts are not compared with the buffers.
  RECORD_CALL("DrawIndexedPrimitive(" + Primitive(type) + ", " + std::to_string(baseVertex) + ", " +
              std::to_string(minVertex) + ", " + std::to_string(vertexCount) + ", " +
              std::to_string(startIndex) + ", " + std::to_string(primitiveCount) + ")");
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::EndScene() {
  RECORD_CALL("EndScene");
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::Present(const RECT *source, const RECT *destination, HWND window,
                                          const RGNDATA *dirty) {
  // Label knows tracked objects and buffers, so a window handle or a rectangle shows as "unknown"
  // when given and as "null" when not.
  RECORD_CALL("Present(" + Label(source) + ", " + Label(destination) + ", " + Label(window) + ", " +
              Label(dirty) + ")");
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Direct3D9::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                                  DWORD behaviorFlags,
                                                  D3DPRESENT_PARAMETERS *parameters,
                                                  IDirect3DDevice9 **device) {
  RECORD_CALL("CreateDevice");
  // The arguments are stored before the failure is decided, so a caller that tries again with
  // other flags leaves one entry for each attempt. The presentation parameters are copied, and so
  // must not be null.
  state.createDeviceCalls.push_back({adapter, type, focusWindow, behaviorFlags, *parameters});
  if (state.Fails("CreateDevice"))
    return D3DERR_NOTAVAILABLE;
  Device *created = Create<Device, IDirect3DDevice9>("device");
  created->behaviorFlags = behaviorFlags;
  state.device = created;
  *device = created;
  return D3D_OK;
}

// Gives a test a device without Direct3DCreate9 and CreateDevice, and so without their entries in
// the log.
Device *MakeDevice() {
  Device *made = Create<Device, IDirect3DDevice9>("device");
  made->behaviorFlags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
  state.device = made;
  return made;
}

ConstantTable *MakeConstantTable(const std::string &profile) {
  ConstantTable *made = Create<ConstantTable, ID3DXConstantTable>("constants(" + profile + ")");
  // A second table for the same profile takes the place of the first in this map, while the first
  // stays among the tracked objects.
  state.constantTables[profile] = made;
  return made;
}

} // namespace FakeD3D

// The free functions of d3d9 and d3dx9 are linked directly, not through
// import slots, so the fakes define them by their own names.
IDirect3D9 *WINAPI Direct3DCreate9(UINT version) {
  RECORD_CALL("Direct3DCreate9(" + std::to_string(version) + ")");
  state.direct3dCreateVersions.push_back(version);
  if (state.Fails("Direct3DCreate9"))
    return nullptr;
  return Create<FakeD3D::Direct3D9, IDirect3D9>("direct3d");
}

namespace {

// The files that a text names in lines of `#include "name"`.
std::vector<std::string> IncludedNames(const std::string &text) {
  std::vector<std::string> names;
  const std::string directive = "#include \"";
  for (size_t at = text.find(directive); at != std::string::npos;
       at = text.find(directive, at + 1)) {
    const size_t start = at + directive.size();
    const size_t end = text.find('"', start);
    // Counts a directive only at the start of a line and with a closing quote. An `#include "a.h"`
    // on its own line is taken, but the same text after "//" is not.
    if (end != std::string::npos && (at == 0 || text[at - 1] == '\n'))
      names.push_back(text.substr(start, end - start));
  }
  return names;
}

// Reads `name` through the handler, then what it includes; false, with
// the name, at the first that cannot be opened.
bool PreprocessRead(ID3DXInclude *include, const std::string &name, const void *parent,
                    std::string *text, std::string *failed) {
  const void *data = nullptr;
  UINT bytes = 0;
  if (FAILED(include->Open(D3DXINC_LOCAL, name.c_str(), parent, &data, &bytes))) {
    *failed = name;
    // Nothing was opened here, so nothing is closed. The callers further up still close their own
    // files as the recursion unwinds.
    return false;
  }
  // The text is copied because the handler may free its data once Close is called. An included
  // file's text is appended after the whole text of the file that names it, not put in the place
  // of the directive.
  const std::string read(static_cast<const char *>(data), bytes);
  state.preprocessReads.push_back(read);
  *text += read + "\n";
  bool ok = true;
  // Once one include has failed, the rest are skipped, but the loop still runs out so that the
  // Close below is reached.
  for (const std::string &included : IncludedNames(read))
    if (ok)
      ok = PreprocessRead(include, included, data, text, failed);
  // Closing has to wait until the includes are done, since each of them was opened with this data
  // as its parent.
  include->Close(data);
  return ok;
}

} // namespace

HRESULT WINAPI D3DXPreprocessShaderFromFileA(const char *path, const D3DXMACRO *,
                                             ID3DXInclude *include, ID3DXBuffer **shader,
                                             ID3DXBuffer **messages) {
  const std::string source = path ? path : "";
  RECORD_CALL("D3DXPreprocessShaderFromFileA(" + source + ")");
  state.preprocessReads.clear();
  std::string text, failed;
  // Being listed in `state.buffers` is what lets Label name the buffer by its bytes. The added
  // zero lets the bytes be read as a C string.
  auto buffer = [](const std::string &label, const std::string &bytes) {
    FakeD3D::Buffer *made = Create<FakeD3D::Buffer, ID3DXBuffer>(label);
    made->bytes.assign(bytes.begin(), bytes.end());
    made->bytes.push_back('\0');
    state.buffers.push_back(made);
    return made;
  };
  if (include && !PreprocessRead(include, source, nullptr, &text, &failed)) {
    // A source file that cannot be opened gives its own error code without messages. A missing
    // include gives E_FAIL and a message that names it.
    if (failed == source)
      return D3DXERR_INVALIDDATA;
    if (messages)
      *messages = buffer("messages(preprocess)",
                         "<anonymous>:1:1: E4002: Failed to open \"" + failed + "\".\n");
    return E_FAIL;
  }
  // This failure comes after the files are read, so `preprocessReads` is filled even then. On
  // success, a scripted text takes precedence over the one that was put together from the files.
  if (state.failPreprocess)
    return E_FAIL;
  *shader = buffer("text(preprocess)", state.preprocessed ? *state.preprocessed : text);
  return D3D_OK;
}

HRESULT WINAPI D3DXCompileShaderFromFileA(const char *path, const D3DXMACRO *defines,
                                          ID3DXInclude *include, const char *entry,
                                          const char *profile, DWORD flags, ID3DXBuffer **shader,
                                          ID3DXBuffer **messages, ID3DXConstantTable **constants) {
  // The hook runs before the setup is looked up, so it can still change the outcome of this very
  // compile.
  if (state.beforeCompile)
    state.beforeCompile();
  const std::string profileName = profile ? profile : "";
  RECORD_CALL("D3DXCompileShaderFromFileA(" + std::string(path ? path : "null") + ", " +
              profileName + ")");
  state.compileCalls.push_back({path ? path : "null", defines != nullptr, include != nullptr,
                                entry ? entry : "null", profileName, flags});
  // A profile without a script gets a default setup here. Working on a copy keeps this compile
  // unaffected if the include handler changes the script.
  const FakeD3D::CompileSetup setup = state.compile[profileName];
  if (include) {
    const std::string source = path ? path : "";
    std::vector<std::string> &reads = state.compileReads[profileName];
    reads.clear();
    std::vector<const void *> opened;
    // Files are closed in the reverse of the order in which they were opened, so a parent outlives
    // what it included.
    auto closeAll = [&] {
      while (!opened.empty()) {
        include->Close(opened.back());
        opened.pop_back();
      }
    };
    std::vector<std::string> names = {source};
    names.insert(names.end(), setup.includes.begin(), setup.includes.end());
    for (size_t i = 0; i < names.size(); ++i) {
      const void *data = nullptr;
      UINT bytes = 0;
      // The source and the first include have no parent. With `nested` and the includes b, c and
      // d, c is opened with b's data as parent and d with c's; without it, all parents are null.
      const void *parent = i >= 2 && setup.nested ? opened.back() : nullptr;
      if (FAILED(include->Open(D3DXINC_LOCAL, names[i].c_str(), parent, &data, &bytes))) {
        // Closes what was opened so far, so that the handler sees a Close for each successful Open
        // on this path as well.
        closeAll();
        if (i == 0)
          return D3DXERR_INVALIDDATA;
        if (messages) {
          FakeD3D::Buffer *text =
              Create<FakeD3D::Buffer, ID3DXBuffer>("messages(" + profileName + ")");
          const std::string listing =
              source + ":1:1: E4002: Failed to open \"" + names[i] + "\".\n";
          text->bytes.assign(listing.begin(), listing.end());
          text->bytes.push_back('\0');
          state.buffers.push_back(text);
          *messages = text;
        }
        return E_FAIL;
      }
      reads.emplace_back(static_cast<const char *>(data), bytes);
      opened.push_back(data);
    }
    closeAll();
  }
  // Messages do not depend on failure, so a test can script warnings for a compile that succeeds.
  // With `terminateText` off, just the buffer's size tells where the text ends.
  if (setup.messages && messages) {
    FakeD3D::Buffer *text = Create<FakeD3D::Buffer, ID3DXBuffer>("messages(" + profileName + ")");
    text->bytes.assign(setup.messageText.begin(), setup.messageText.end());
    if (setup.terminateText)
      text->bytes.push_back('\0');
    state.buffers.push_back(text);
    *messages = text;
  }
  // A plain failure stops here and leaves the outputs for code and constants unset. With
  // `handsBackOnFailure` both are still filled in, and the last line returns E_FAIL all the same.
  if (setup.fail && !setup.handsBackOnFailure)
    return E_FAIL;
  FakeD3D::Buffer *code = Create<FakeD3D::Buffer, ID3DXBuffer>("code(" + profileName + ")");
  code->bytes.assign(16, '\x42');
  state.buffers.push_back(code);
  *shader = code;
  if (constants) {
    FakeD3D::ConstantTable *table =
        Create<FakeD3D::ConstantTable, ID3DXConstantTable>("constants(" + profileName + ")");
    state.constantTables[profileName] = table;
    *constants = table;
  }
  return setup.fail ? E_FAIL : D3D_OK;
}
