/*
 * Drives Graphics::Initialize, Render and ShutDown on fake Direct3D and Win32 layers and compares
 * what they did with exact expectations. A test first scripts the fakes (steps to fail, flags to
 * report, thread snapshots), because start-up consumes these, and then calls Graphics. The outcome
 * is read from three places: the objects and arguments that FakeD3D::state keeps, the ordered text
 * of CallLog, and the renderer's s_ globals. Tests of drawing or shutting down call CallLog::Reset
 * after Initialize, so that start-up's entries do not mix with those under test.
 */
#include "RendererFixture.h"
#include "graphics/Mesh.h"
#include "material/Material.h"

#include <algorithm>
#include <cstring>
#include <ostream>

// Compared and printed field by field, so that a change to the quad or its
// declaration reads as one in a failure.
bool operator==(const D3DVERTEXELEMENT9 &a, const D3DVERTEXELEMENT9 &b) {
  // These operators and printers stay in the global namespace, that of the types they take:
  // std::vector's == and GoogleTest find them by argument-dependent lookup, which would not search
  // the unnamed namespace below.
  return a.Stream == b.Stream && a.Offset == b.Offset && a.Type == b.Type && a.Method == b.Method &&
         a.Usage == b.Usage && a.UsageIndex == b.UsageIndex;
}
// The int casts are for the BYTE fields, which a stream would otherwise print as characters;
// Stream and Offset are WORDs and print as numbers already.
void PrintTo(const D3DVERTEXELEMENT9 &e, std::ostream *out) {
  *out << "{" << e.Stream << ", " << e.Offset << ", type " << int(e.Type) << ", method "
       << int(e.Method) << ", usage " << int(e.Usage) << ", " << int(e.UsageIndex) << "}";
}
bool operator==(const Vertex &a, const Vertex &b) {
  // Exact float comparison is right here, since the corners are the literals 1 and -1 and no
  // arithmetic comes between.
  return a.x == b.x && a.y == b.y && a.color == b.color;
}
// Colours print in hex, so D3DCOLOR_XRGB(100, 100, 100) reads 0xff646464. The switch back to
// std::dec matters because the stream is shared: later integers in the same failure message would
// turn hexadecimal too.
void PrintTo(const Vertex &v, std::ostream *out) {
  *out << "{" << v.x << ", " << v.y << ", 0x" << std::hex << v.color << std::dec << "}";
}

namespace {

// One start-up step that is made to fail, with the message box it must cause and the objects that
// must have been made by then.
struct InitializeFailure {
  // Serves both as the key put into FakeD3D::state.failing and as the source of the test's name,
  // so it has to be unique among the rows, even with its colons removed.
  const char *step;
  const char *text;
  const char *caption;
  // In order of creation. A failed Create call leaves its own object out, while a failed Lock or
  // Unlock has it in: "CreateIndexBuffer" ends at vertexBuffer, "IndexBuffer::Lock" at
  // indexBuffer.
  std::vector<std::string> createdBefore; // objects that existed when it failed
};

class InitializeFailureTest : public RendererFixture,
                              public ::testing::WithParamInterface<InitializeFailure> {};

TEST_P(InitializeFailureTest, ShowsOneBoxAndLeavesNothingBehind) {
  const InitializeFailure &failure = GetParam();
  // Has to be in place before Initialize, which makes the calls that look it up.
  FakeD3D::state.failing.insert(failure.step);

  EXPECT_FALSE(Graphics::Initialize(Window()));

  // ASSERT rather than EXPECT: the next line takes element 0, which must exist.
  ASSERT_EQ(FakeWin32::state.messageBoxes.size(), 1u);
  const auto &box = FakeWin32::state.messageBoxes[0];
  EXPECT_EQ(box.text, failure.text);
  EXPECT_EQ(box.caption, failure.caption);
  EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(box.owner, Window());

  // The fake keeps a record of released objects as well, so this list shows how far start-up got,
  // while Unreleased() below shows that all of it was let go again.
  std::vector<std::string> created;
  for (const auto &object : FakeD3D::state.objects)
    created.push_back(object->label);
  EXPECT_EQ(created, failure.createdBefore);
  EXPECT_EQ(FakeD3D::Unreleased(), std::vector<std::string>{});
  // Releasing is not enough: a global that still pointed at a released object would be used or
  // released again by a later Render or ShutDown.
  EXPECT_EQ(s_direct3dInterface, nullptr);
  EXPECT_EQ(s_direct3dDevice, nullptr);
  EXPECT_EQ(s_renderingWindow, nullptr);
  EXPECT_EQ(s_vertexDeclaration, nullptr);
  EXPECT_EQ(s_vertexBuffer, nullptr);
  EXPECT_EQ(s_indexBuffer, nullptr);
  EXPECT_EQ(s_material, nullptr);
  // No retry of any kind.
  EXPECT_LE(FakeD3D::state.createDeviceCalls.size(), 1u);
  // Exactly one, since even the row that fails Direct3DCreate9 makes that call. The bound on
  // device creations above is "at most" because that same row never gets an interface to create
  // one with.
  EXPECT_EQ(FakeD3D::state.direct3dCreateVersions.size(), 1u);
}

// Each list adds the next object that start-up creates. Steps that fail between the same two
// creations share a list: GetCreationParameters and CreateVertexDeclaration both find only the
// interface and the device.
const std::vector<std::string> kDevice = {"direct3d", "device"};
const std::vector<std::string> kDeclaration = {"direct3d", "device", "declaration"};
const std::vector<std::string> kVertexBuffer = {"direct3d", "device", "declaration",
                                                "vertexBuffer"};
const std::vector<std::string> kIndexBuffer = {"direct3d", "device", "declaration", "vertexBuffer",
                                               "indexBuffer"};

// The rows follow the order in which start-up reaches the steps, and texts and captions are
// compared whole. A new step that can fail needs a row here, and a new object has to enter the
// lists of the steps after it.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, InitializeFailureTest,
    ::testing::Values(
        InitializeFailure{"Direct3DCreate9",
                          "DirectX failed to create a Direct3D9 interface",
                          "No D3D9 Interface",
                          {}},
        InitializeFailure{"CreateDevice",
                          "DirectX failed to create a Direct3D9 device",
                          "No D3D9 Device",
                          {"direct3d"}},
        InitializeFailure{"GetCreationParameters",
                          "DirectX failed to get device creation parameters", "No Vertex Buffer",
                          kDevice},
        InitializeFailure{"CreateVertexDeclaration",
                          "DirectX failed to create a Direct3D9 vertex declaration",
                          "No Vertex Declaration", kDevice},
        InitializeFailure{"SetVertexDeclaration", "DirectX failed to set the vertex declaration",
                          "No Vertex Declaration", kDeclaration},
        InitializeFailure{"CreateVertexBuffer", "DirectX failed to create a vertex buffer",
                          "No Vertex Buffer", kDeclaration},
        InitializeFailure{"VertexBuffer::Lock", "DirectX failed to lock the vertex buffer",
                          "No Vertex Buffer", kVertexBuffer},
        InitializeFailure{"VertexBuffer::Unlock", "DirectX failed to unlock the vertex buffer",
                          "No Vertex Buffer", kVertexBuffer},
        InitializeFailure{"CreateIndexBuffer", "DirectX failed to create an index buffer",
                          "No Index Buffer", kVertexBuffer},
        InitializeFailure{"IndexBuffer::Lock", "DirectX failed to lock the index buffer",
                          "No Index Buffer", kIndexBuffer},
        InitializeFailure{"IndexBuffer::Unlock", "DirectX failed to unlock the index buffer",
                          "No Index Buffer", kIndexBuffer}),
    [](const ::testing::TestParamInfo<InitializeFailure> &info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter's name, so
      // "VertexBuffer::Lock" becomes "VertexBufferLock".
      std::string name = info.param.step;
      name.erase(std::remove(name.begin(), name.end(), ':'), name.end());
      return name;
    });

using GraphicsTest = RendererFixture;

// The order tells who released the index buffer. Were it let go at the spot where its lock failed,
// its release would come before that of the vertex buffer; here it comes second, as in an ordinary
// shut-down.
TEST_F(GraphicsTest, FailedIndexLockKeepsTheBufferForShutDownWhichReleasesInOrder) {
  FakeD3D::state.failing.insert("IndexBuffer::Lock");

  EXPECT_FALSE(Graphics::Initialize(Window()));

  EXPECT_EQ(ReleasesAndUnbinds(),
            (std::vector<std::string>{"Release(vertexBuffer)", "Release(indexBuffer)",
                                      "SetVertexDeclaration(null)", "Release(declaration)",
                                      "Release(device)", "Release(direct3d)"}));
  // The mesh is built before the material is loaded, so a failed mesh means that no shader is
  // compiled.
  EXPECT_EQ(CallLog::Matching("D3DXCompileShaderFromFileA").size(), 0u);
}

TEST_F(GraphicsTest, CreatesAWindowedHardwareDeviceWithTheGivenPresentParameters) {
  // Initialize also succeeds without a material file, but it then shows a box, which the last
  // check of this test forbids.
  WriteMaterial("return { vs_path = 'v.hlsl', ps_path = 'p.hlsl' }");
  // Each temporary stream closes at the end of its statement, so both sources are complete on disk
  // before Initialize runs.
  std::ofstream("v.hlsl") << "vertex";
  std::ofstream("p.hlsl") << "fragment";

  ASSERT_TRUE(Graphics::Initialize(Window()));

  EXPECT_EQ(FakeD3D::state.direct3dCreateVersions, std::vector<UINT>{32});
  ASSERT_EQ(FakeD3D::state.createDeviceCalls.size(), 1u);
  const FakeD3D::CreateDeviceCall &call = FakeD3D::state.createDeviceCalls[0];
  EXPECT_EQ(call.adapter, 0u);
  EXPECT_EQ(call.type, D3DDEVTYPE_HAL);
  EXPECT_EQ(call.focusWindow, Window());
  EXPECT_EQ(call.behaviorFlags, static_cast<DWORD>(D3DCREATE_HARDWARE_VERTEXPROCESSING));

  D3DPRESENT_PARAMETERS expected;
  // Fields not assigned below are thereby expected to be zero: MultiSampleQuality, Flags and
  // FullScreen_RefreshRateInHz.
  std::memset(&expected, 0, sizeof(expected));
  expected.BackBufferWidth = 800;
  expected.BackBufferHeight = 600;
  expected.BackBufferFormat = D3DFMT_X8R8G8B8;
  expected.BackBufferCount = 1;
  expected.MultiSampleType = D3DMULTISAMPLE_NONE;
  expected.SwapEffect = D3DSWAPEFFECT_DISCARD;
  expected.hDeviceWindow = Window();
  expected.Windowed = TRUE;
  expected.EnableAutoDepthStencil = FALSE;
  expected.AutoDepthStencilFormat = D3DFMT_UNKNOWN;
  expected.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
  // Every field, so that none is left unset or set to something else, and a
  // failure names the field.
#define EXPECT_PRESENT_FIELD(field) EXPECT_EQ(call.parameters.field, expected.field) << #field
  EXPECT_PRESENT_FIELD(BackBufferWidth);
  EXPECT_PRESENT_FIELD(BackBufferHeight);
  EXPECT_PRESENT_FIELD(BackBufferFormat);
  EXPECT_PRESENT_FIELD(BackBufferCount);
  EXPECT_PRESENT_FIELD(MultiSampleType);
  EXPECT_PRESENT_FIELD(MultiSampleQuality);
  EXPECT_PRESENT_FIELD(SwapEffect);
  EXPECT_PRESENT_FIELD(hDeviceWindow);
  EXPECT_PRESENT_FIELD(Windowed);
  EXPECT_PRESENT_FIELD(EnableAutoDepthStencil);
  EXPECT_PRESENT_FIELD(AutoDepthStencilFormat);
  EXPECT_PRESENT_FIELD(Flags);
  EXPECT_PRESENT_FIELD(FullScreen_RefreshRateInHz);
  EXPECT_PRESENT_FIELD(PresentationInterval);
#undef EXPECT_PRESENT_FIELD

  EXPECT_EQ(s_renderingWindow, Window());
  EXPECT_NE(s_material, nullptr);
  // A start-up that succeeds shows nothing.
  EXPECT_TRUE(FakeWin32::state.messageBoxes.empty());
}

TEST_F(GraphicsTest, BuildsTheDeclarationAndFillsBothBuffersExactly) {
  ASSERT_TRUE(Graphics::Initialize(Window()));

  // The two position floats take bytes 0 to 7, so the colour starts at 8 and a vertex is 12 bytes.
  // From this follow the 48 bytes of the vertex buffer (4 x 12) below and the stride of 12 in
  // Frame.
  const std::vector<D3DVERTEXELEMENT9> expectedElements = {
      {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {0, 8, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
      D3DDECL_END()};
  EXPECT_EQ(FakeD3D::state.declaration->elements, expectedElements);
  EXPECT_EQ(FakeD3D::state.device->boundDeclaration, s_vertexDeclaration);

  // x to the right and y upwards; the four greys of the corners.
  const std::vector<Vertex> expectedVertices = {{-1.0f, 1.0f, D3DCOLOR_XRGB(100, 100, 100)},
                                                {1.0f, 1.0f, D3DCOLOR_XRGB(50, 50, 50)},
                                                {1.0f, -1.0f, D3DCOLOR_XRGB(150, 150, 150)},
                                                {-1.0f, -1.0f, D3DCOLOR_XRGB(200, 200, 200)}};
  EXPECT_EQ(FakeD3D::state.vertexBuffer->As<Vertex>(), expectedVertices);
  // Two triangles share the diagonal from corner 0 (top left) to corner 2 (bottom right). Both
  // wind clockwise on screen, which Direct3D 9's default culling keeps; swapping two indices of
  // one would make that half vanish. Six 32-bit indices make the 24 bytes asked for below.
  EXPECT_EQ(FakeD3D::state.indexBuffer->As<uint32_t>(), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_FALSE(FakeD3D::state.vertexBuffer->locked);
  EXPECT_FALSE(FakeD3D::state.indexBuffer->locked);

  const std::vector<std::string> expectedCalls = {"GetCreationParameters",
                                                  "CreateVertexDeclaration",
                                                  "SetVertexDeclaration(declaration)",
                                                  "CreateVertexBuffer(48, D3DUSAGE_WRITEONLY, 0x0, "
                                                  "D3DPOOL_DEFAULT, null)",
                                                  "VertexBuffer::Lock(0, 0, 0x0)",
                                                  "VertexBuffer::Unlock",
                                                  "CreateIndexBuffer(24, D3DUSAGE_WRITEONLY, "
                                                  "D3DFMT_INDEX32, D3DPOOL_DEFAULT, null)",
                                                  "IndexBuffer::Lock(0, 0, 0x0)",
                                                  "IndexBuffer::Unlock"};
  // Cuts nine entries out of the log, starting at GetCreationParameters. Device creation before
  // them and material loading after them do not matter, but an extra or swapped call among them
  // shifts the list and fails.
  std::vector<std::string> meshCalls;
  bool inMesh = false;
  for (const std::string &entry : CallLog::Entries()) {
    // Once true it stays true, so the entries after the first match are taken as well.
    inMesh = inMesh || entry == "GetCreationParameters";
    if (inMesh && meshCalls.size() < expectedCalls.size())
      meshCalls.push_back(entry);
  }
  EXPECT_EQ(meshCalls, expectedCalls);
}

// The flags that the device reports about itself, and the usage that both buffers must then be
// created with.
struct UsageCase {
  DWORD behaviorFlags;
  DWORD usage;
};

class MeshUsageTest : public RendererFixture, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(MeshUsageTest, BothBuffersGetTheUsageOfTheDevicesVertexProcessing) {
  // Start-up asks for a hardware device, so the other modes can be reached only by having the fake
  // report flags other than those it was given.
  FakeD3D::state.overrideBehaviorFlags = true;
  FakeD3D::state.reportedBehaviorFlags = GetParam().behaviorFlags;

  ASSERT_TRUE(Graphics::Initialize(Window()));

  EXPECT_EQ(FakeD3D::state.vertexBuffer->usage, GetParam().usage);
  EXPECT_EQ(FakeD3D::state.indexBuffer->usage, GetParam().usage);
}

// Only software processing adds D3DUSAGE_SOFTWAREPROCESSING; mixed does not. The row with
// D3DCREATE_MULTITHREADED calls for a test of the bit: comparing the whole value with the software
// flag would pass the first three rows and fail that one.
INSTANTIATE_TEST_SUITE_P(
    VertexProcessing, MeshUsageTest,
    ::testing::Values(UsageCase{D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING},
                      UsageCase{D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DUSAGE_WRITEONLY},
                      UsageCase{D3DCREATE_MIXED_VERTEXPROCESSING, D3DUSAGE_WRITEONLY},
                      // Other flags do not change the mode.
                      UsageCase{D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING},
                      UsageCase{D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE,
                                D3DUSAGE_WRITEONLY}));

// Puts shaders into the material and a vertex constant table in place, as
// a loaded material would.
void GiveTheMaterialShaders() {
  // Needs a successful Initialize first, as it uses the device and the material unchecked. It
  // overwrites the pointers without releasing what they held, so the stages must still be empty,
  // as they are when no material file was written. The new references belong to the globals, and
  // ShutDown releases them.
  s_direct3dDevice->CreateVertexShader(nullptr, &s_material->vertexShader);
  s_direct3dDevice->CreatePixelShader(nullptr, &s_material->fragmentShader);
  ID3DXBuffer *code = nullptr;
  D3DXCompileShaderFromFileA("any.hlsl", nullptr, nullptr, "main", "vs_3_0", 0, &code, nullptr,
                             &s_vertexShaderConstantTable);
  // The compiled code is this function's own reference and is not handed on to any global, so it
  // is let go here.
  code->Release();
}

TEST_F(GraphicsTest, ShutDownReleasesEverythingInOrderAndClearsEachPointer) {
  ASSERT_TRUE(Graphics::Initialize(Window()));
  GiveTheMaterialShaders();
  CallLog::Reset();

  Graphics::ShutDown();

  // Whatever the device created goes before the device, and the device before the interface. The
  // declaration is unbound ahead of its release, while there is still a device to unbind it from.
  EXPECT_EQ(ReleasesAndUnbinds(),
            (std::vector<std::string>{
                "Release(vertexShader)", "Release(fragmentShader)", "Release(constants(vs_3_0))",
                "Release(vertexBuffer)", "Release(indexBuffer)", "SetVertexDeclaration(null)",
                "Release(declaration)", "Release(device)", "Release(direct3d)"}));
  EXPECT_EQ(FakeD3D::Unreleased(), std::vector<std::string>{});
  EXPECT_EQ(s_direct3dInterface, nullptr);
  EXPECT_EQ(s_direct3dDevice, nullptr);
  EXPECT_EQ(s_renderingWindow, nullptr);
  EXPECT_EQ(s_material, nullptr);
  EXPECT_EQ(s_vertexShaderConstantTable, nullptr);
  EXPECT_EQ(s_vertexDeclaration, nullptr);
  EXPECT_EQ(s_vertexBuffer, nullptr);
  EXPECT_EQ(s_indexBuffer, nullptr);

  // Again, and on the empty state: only the window is cleared.
  s_renderingWindow = Window();
  CallLog::Reset();
  Graphics::ShutDown();
  EXPECT_TRUE(CallLog::Entries().empty());
  EXPECT_EQ(s_renderingWindow, nullptr);
}

// The device's own threads (Wine runs its command stream on one) are let
// finish before the process ends: once everything is released, the end
// waits, within its bound, for every thread that came with the device, and
// for no other.
TEST_F(GraphicsTest, ShutDownWaitsForTheThreadsThatCameWithTheDevice) {
  // The first list answers the snapshot at start-up, the second the one at shut-down. The device's
  // threads are the difference of the two, wherever they stand in the list: 1, 2 and the test's
  // own thread are in both, which leaves 7 and 9.
  FakeWin32::state.threadSnapshots = {{1, FakeWin32::kSelfThread, 2},
                                      {1, 7, FakeWin32::kSelfThread, 2, 9}};
  ASSERT_TRUE(Graphics::Initialize(Window()));
  // The first snapshot must precede the device, or the device's threads would pass for ones that
  // were there before.
  EXPECT_LT(CallLog::IndexOf("CreateToolhelp32Snapshot(3 threads)"),
            CallLog::IndexOf("CreateDevice"));
  CallLog::Reset();

  Graphics::ShutDown();

  const std::vector<std::string> waited = CallLog::Matching("Thread");
  const int released = CallLog::IndexOf("Release(direct3d)");
  EXPECT_EQ(CallLog::Matching("OpenThread"),
            (std::vector<std::string>{"OpenThread(SYNCHRONIZE, 7)", "OpenThread(SYNCHRONIZE, 9)"}));
  // Looking and waiting come after the last release, since the threads are expected to finish only
  // once the device is gone.
  EXPECT_GT(CallLog::IndexOf("CreateToolhelp32Snapshot(5 threads)"), released);
  EXPECT_GT(CallLog::IndexOf("WaitForMultipleObjects(2, all, 250)"), released);
  // Both opened handles are closed again after the wait.
  EXPECT_EQ(CallLog::Matching("CloseHandle(thread"),
            (std::vector<std::string>{"CloseHandle(thread 7)", "CloseHandle(thread 9)"}));
}

// Without the first snapshot nothing is known to be the device's, and
// nothing is waited for; so when nothing came with it.
TEST_F(GraphicsTest, ShutDownWaitsForNothingWithoutASnapshotOrANewThread) {
  // In the first script the empty list stands for a failed snapshot: a plain difference would take
  // 1 and 7 for the device's threads and wait for them. In the second the lists are equal, so the
  // difference is empty. The two turns also show that Initialize works again after ShutDown.
  for (const std::deque<std::vector<DWORD>> &snapshots :
       std::vector<std::deque<std::vector<DWORD>>>{{{}, {1, 7}}, {{1, 2}, {1, 2}}}) {
    FakeWin32::state.threadSnapshots = snapshots;
    ASSERT_TRUE(Graphics::Initialize(Window()));
    CallLog::Reset();
    Graphics::ShutDown();
    EXPECT_EQ(CallLog::Matching("OpenThread").size(), 0u);
    EXPECT_EQ(CallLog::Matching("WaitForMultipleObjects").size(), 0u);
    FakeWin32::state.threadSnapshots.clear();
  }
}

// The whole log of one Render, given the labels of the bound shaders, or "null" for an empty
// stage. The draw covers 4 vertices and 2 triangles, and the stream's stride is the 12 bytes of a
// Vertex.
std::vector<std::string> Frame(const char *vertexShader, const char *fragmentShader) {
  return {"Clear(0, null, D3DCLEAR_TARGET, 0xff000000, 0, 0)",
          "BeginScene",
          std::string("SetVertexShader(") + vertexShader + ")",
          std::string("SetPixelShader(") + fragmentShader + ")",
          "SetStreamSource(0, vertexBuffer, 0, 12)",
          "SetIndices(indexBuffer)",
          "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2)",
          "EndScene",
          "Present(null, null, null, null)"};
}

TEST_F(GraphicsTest, EachFrameMakesTheSameNineCalls) {
  ASSERT_TRUE(Graphics::Initialize(Window()));
  GiveTheMaterialShaders();
  CallLog::Reset();

  Graphics::Render();
  Graphics::Render();

  std::vector<std::string> expected = Frame("vertexShader", "fragmentShader");
  // A copy is needed, because inserting a vector's own range into itself is undefined: growing it
  // may invalidate the very iterators being read.
  const std::vector<std::string> once = expected;
  expected.insert(expected.end(), once.begin(), once.end());
  // The entire log is compared, 18 entries, so the second frame may neither skip a binding that is
  // already set nor add a call.
  EXPECT_EQ(CallLog::Entries(), expected);
}

TEST_F(GraphicsTest, AMaterialWithEmptyStagesStillClearsDrawsAndPresents) {
  // No material file was written, so both stages are null. They are still set each frame, as
  // "null", and the draw is not skipped.
  ASSERT_TRUE(Graphics::Initialize(Window()));
  CallLog::Reset();

  Graphics::Render();

  EXPECT_EQ(CallLog::Entries(), Frame("null", "null"));
}

TEST_F(GraphicsTest, NoFrameTouchesTheDeviceOutsideTheReadyState) {
  // Comes before any start-up, while the device pointer is still null, and so must return without
  // using it.
  Graphics::Render();
  FakeD3D::state.failing.insert("CreateIndexBuffer");
  EXPECT_FALSE(Graphics::Initialize(Window()));
  // The failed start-up logged its own creations and releases. With those dropped, anything in the
  // log at the end could come only from Render.
  CallLog::Reset();

  Graphics::Render();

  EXPECT_TRUE(CallLog::Entries().empty());
}

} // namespace
