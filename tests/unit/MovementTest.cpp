/*
 * Drives Movement::Update with set key states and frame times on fake Win32 and D3D, then checks
 * the mesh position and what reaches the vertex shader. The fixture puts a constant table in
 * place. One group of cases checks distances and the exact calls per frame, and another takes the
 * table, or the device too, away again. The last test runs movement and rendering together on an
 * initialized renderer and counts allocations.
 */
#include "movement/Movement.h"
#include "DeviceFixture.h"
#include "portable/AllocationCounter.h"
#include "support/CaseName.h"

#include <map>

namespace {

// Movement on a device and the vertex shader's constant table, all that it
// uses.
class MovementTest : public DeviceFixture {
protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    s_vertexShaderConstantTable = FakeD3D::MakeConstantTable("vs_3_0");
  }

  static std::vector<float> ShaderPosition() {
    return Constants("vs_3_0")->floats["g_meshPosition_screen"];
  }
};

// GetAsyncKeyState reports a held key in the top bit of its SHORT. As an int 0x8000 is 32768, past
// SHORT's range, hence the cast, which gives -32768.
const SHORT kDown = static_cast<SHORT>(0x8000);

struct MovementCase {
  const char *name;
  // Virtual key codes to the state each reports. A key left out counts as up.
  std::map<int, SHORT> keys;
  // Seconds per frame, one Update call each; x and y are the position expected after the last.
  std::vector<float> frames;
  float x, y;
};

class KeyMovementTest : public MovementTest, public ::testing::WithParamInterface<MovementCase> {};

TEST_P(KeyMovementTest, MovesOneUnitPerSecondAlongEachAxis) {
  const MovementCase &c = GetParam();
  FakeWin32::state.keyStates = c.keys;

  for (float seconds : c.frames)
    Movement::Update(seconds);

  // Compared with a few units of rounding allowed, since sums such as 0.1f + 0.2f + 0.3f are
  // inexact.
  EXPECT_FLOAT_EQ(s_meshPosition_screen.x, c.x);
  EXPECT_FLOAT_EQ(s_meshPosition_screen.y, c.y);
  // Exact, unlike the checks above: the shader must hold the very floats of the final position.
  EXPECT_EQ(ShaderPosition(),
            (std::vector<float>{s_meshPosition_screen.x, s_meshPosition_screen.y}));
  // Every frame queries the four keys once each, in order, and sets the constant.
  std::vector<std::string> expected;
  // Two frames, for example, expect ten entries: four key queries and one set, twice.
  for (size_t i = 0; i < c.frames.size(); ++i) {
    for (int key : {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN})
      expected.push_back("GetAsyncKeyState(" + std::to_string(key) + ")");
    expected.push_back("SetFloatArray");
  }
  std::vector<std::string> calls;
  // Only the start of a set's entry is matched, so its remaining text does not matter. Other
  // entries stay whole, and an extra call fails the comparison.
  for (const std::string &entry : CallLog::Entries())
    calls.push_back(
        entry.rfind("SetFloatArray(constants(vs_3_0), device, g_meshPosition_screen", 0) == 0
            ? "SetFloatArray"
            : entry);
  EXPECT_EQ(calls, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyMovementTest,
    ::testing::Values(
        MovementCase{"Right", {{VK_RIGHT, kDown}}, {0.5f, 0.25f}, 0.75f, 0.0f},
        MovementCase{"Left", {{VK_LEFT, kDown}}, {0.5f, 0.25f}, -0.75f, 0.0f},
        MovementCase{
            "LeftAndRightGivePlusX", {{VK_LEFT, kDown}, {VK_RIGHT, kDown}}, {1.0f}, 1.0f, 0.0f},
        MovementCase{"Up", {{VK_UP, kDown}}, {0.5f}, 0.0f, 0.5f},
        MovementCase{"Down", {{VK_DOWN, kDown}}, {0.5f}, 0.0f, -0.5f},
        MovementCase{
            "UpAndDownGiveMinusY", {{VK_UP, kDown}, {VK_DOWN, kDown}}, {1.0f}, 0.0f, -1.0f},
        MovementCase{"RightAndUpMoveBothAxes",
                     {{VK_RIGHT, kDown}, {VK_UP, kDown}},
                     {0.5f, 0.5f},
                     1.0f,
                     1.0f},
        MovementCase{"FramesAddingUpToTwoSeconds",
                     {{VK_RIGHT, kDown}},
                     {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.25f, 0.25f},
                     2.0f,
                     0.0f},
        MovementCase{"ALongFrameMovesByAllOfIt", {{VK_UP, kDown}}, {2.5f}, 0.0f, 2.5f},
        // Which bits count as held is the step's (StepTest): one row shows
        // that the key states reach it as the platform gives them.
        MovementCase{
            "APressSeenOnlyInTheLowBitDoesNotMove", {{VK_RIGHT, 0x0001}}, {1.0f}, 0.0f, 0.0f},
        MovementCase{"NoKeyStillSetsTheConstant", {}, {0.5f, 0.5f}, 0.0f, 0.0f}),
    CaseName<MovementCase>);

// Without a vertex constant table there is nothing to set: after a failed
// vertex shader (the device exists), and before any renderer exists.
struct MissingTableCase {
  const char *name;
  bool shutDown;
};

class MissingTableTest : public MovementTest,
                         public ::testing::WithParamInterface<MissingTableCase> {};

TEST_P(MissingTableTest, TheKeysStillMoveButNoConstantIsSet) {
  ReleaseAndClear(s_vertexShaderConstantTable);
  if (GetParam().shutDown)
    ReleaseAndClear(s_direct3dDevice);
  // Drops what was logged so far, so the search below covers Update alone.
  CallLog::Reset();
  FakeWin32::state.keyStates = {{VK_RIGHT, kDown}};

  Movement::Update(1.0f);

  EXPECT_FLOAT_EQ(s_meshPosition_screen.x, 1.0f);
  EXPECT_TRUE(CallLog::Matching("SetFloatArray").empty());
}

INSTANTIATE_TEST_SUITE_P(Guard, MissingTableTest,
                         ::testing::Values(MissingTableCase{"NoVertexShader", false},
                                           MissingTableCase{"NoRenderer", true}),
                         CaseName<MissingTableCase>);

// A frame as the loop makes it, on a whole renderer.
using FrameTest = MaterialFixture;

TEST_F(FrameTest, AFrameOfMovementAndRenderingAllocatesNothing) {
  ASSERT_TRUE(Graphics::Initialize(Window()));
  FakeWin32::state.keyStates = {{VK_RIGHT, kDown}, {VK_UP, kDown}};
  // Log entries are strings, whose storage could be counted as allocations.
  CallLog::SetRecording(false);

  // Counting starts after Initialize, whose allocations are not under test, and stops before the
  // checks, which may allocate.
  AllocationCounter::Start();
  for (int frame = 0; frame < 10000; ++frame) {
    Movement::Update(0.001f);
    Graphics::Render();
  }
  const long allocations = AllocationCounter::Stop();

  EXPECT_EQ(allocations, 0);
  // 10000 frames of 0.001 s come to about 10 units; the lower bound leaves room for accumulated
  // rounding and shows that the loop really moved the mesh.
  EXPECT_GT(s_meshPosition_screen.x, 9.0f);
}

} // namespace
