#include "MaterialFixture.h"
#include "chunks/Chunk.h"
#include "clock/Clock.h"
#include "material/Watching.h"
#include "support/CaseName.h"
#include "support/Promised.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The watcher's looks, one at a time on the test's thread, at times of the
// test's own, on the fakes of the device: a renderer made from the material
// that the fixture writes, and the watching of what its load read.
class ReloadTest : public MaterialFixture {
protected:
  void SetUp() override {
    MaterialFixture::SetUp();
    WriteMaterial(MaterialWith("color = { 255, 0, 0 }"));
  }
  void TearDown() override {
    StopWatching();
    MaterialFixture::TearDown();
  }

  void Start() {
    ASSERT_TRUE(Graphics::Initialize(Window()));
    ASSERT_TRUE(PrepareWatching());
    FakeD3D::state.compileCalls.clear();
    FakeWin32::state.debugOutput.clear();
  }

  // Looks every 50 ms until the watcher builds a reload; false when none
  // was built within the settle time and more.
  bool Reloaded() {
    for (int look = 0; look < 10; ++look) {
      now_ += 0.05;
      if (LookForChanges(now_))
        return true;
    }
    return false;
  }

  // A save, looked at until it is built, and taken at the next frame.
  void SaveAndTake(const std::string &path, const std::string &text) {
    ScratchFolder::Write(path, text);
    ASSERT_TRUE(Reloaded()) << path;
    TakeFinishedReload();
  }

  static std::string Title() {
    return FakeWin32::state.windowTitle;
  }

  static bool Said(const std::string &start) {
    for (const std::string &line : FakeWin32::state.debugOutput)
      if (line.rfind(start, 0) == 0)
        return true;
    return false;
  }

  static std::vector<float> Tint() {
    FakeD3D::ConstantTable *table = Constants("ps_3_0");
    return table ? table->floats["g_colorModifier"] : std::vector<float>{};
  }

  double now_ = 100.0;
};

TEST_F(ReloadTest, ASavedShaderIsBuiltByALookAndPutOnTheDeviceAtTheNextFrame) {
  Start();
  IDirect3DPixelShader9 *before = s_material->fragmentShader;

  ScratchFolder::Write("data/q.ps.hlsl", "float4 main() : COLOR { return 0.5; }\n");
  EXPECT_FALSE(LookForChanges(now_)) << "taken before it settled";
  ASSERT_TRUE(Reloaded());
  EXPECT_EQ(CompiledPaths("ps_3_0"), std::vector<std::string>{"data/q.ps.hlsl"});
  EXPECT_EQ(s_material->fragmentShader, before) << "put on the device off the frame";

  TakeFinishedReload();
  EXPECT_NE(s_material->fragmentShader, before);
  EXPECT_EQ(Tint(), (std::vector<float>{1.0f, 0.0f, 0.0f}));
  EXPECT_TRUE(Said("Reloaded the fragment shader from data/q.ps.hlsl"));
  EXPECT_EQ(Title(), "My Game Window");
  EXPECT_FALSE(Reloaded()) << "one save, one reload";
}

// What a stage includes is watched as its source is: the files that its
// last build read, at start-up and after each reload.
TEST_F(ReloadTest, AnIncludedFileIsWatchedAsTheSourceIs) {
  ScratchFolder::Write("data/tint.hlsl", "#define TINT 1");
  FakeD3D::state.compile["ps_3_0"].includes = {"tint.hlsl"};
  Start();

  for (const char *tint : {"#define TINT 0.5", "#define TINT 0.25"}) {
    SaveAndTake("data/tint.hlsl", tint);
    EXPECT_EQ(FakeD3D::state.compileReads["ps_3_0"].back(), tint);
  }
  EXPECT_EQ(CompiledPaths("ps_3_0"),
            (std::vector<std::string>{"data/q.ps.hlsl", "data/q.ps.hlsl"}));
  EXPECT_TRUE(Said("Reloaded the fragment shader"));
  EXPECT_TRUE(CompiledPaths("vs_3_0").empty()) << "the other stage was rebuilt";
}

// An include that is not there fails its stage, and is watched for: once it
// is saved, the stage builds.
TEST_F(ReloadTest, AMissingIncludeIsBuiltFromOnceItIsThere) {
  FakeD3D::state.compile["ps_3_0"].includes = {"tint.hlsl"};
  Start();
  ASSERT_EQ(s_material->fragmentShader, nullptr);

  SaveAndTake("data/tint.hlsl", "#define TINT 1");

  EXPECT_NE(s_material->fragmentShader, nullptr);
  EXPECT_EQ(FakeD3D::state.compileReads["ps_3_0"].back(), "#define TINT 1");
}

// A save of the material that drops a path: that stage's failure stands in
// the title, and its shader and constant table stay on the device.
TEST_F(ReloadTest, ADroppedPathStandsInTheTitleAndTheStageKeepsWhatItHad) {
  Start();
  IDirect3DVertexShader9 *shader = s_material->vertexShader;
  ID3DXConstantTable *table = s_vertexShaderConstantTable;

  SaveAndTake("data/DefaultMaterial.mat.lua", "return { ps_path = 'data/q.ps.hlsl' }");

  EXPECT_EQ(Title(), "My Game Window - vertex shader: The material file "
                     "data/DefaultMaterial.mat.lua gives no text for \"vs_path\"");
  EXPECT_EQ(s_material->vertexShader, shader);
  EXPECT_EQ(s_vertexShaderConstantTable, table);
  EXPECT_TRUE(Said("Reloaded the fragment shader"));

  // The stage no longer names a file: a save of it is not looked at.
  ScratchFolder::Write("data/q.vs.hlsl", "changed");
  EXPECT_FALSE(Reloaded());
}

// Of two failures that stand, the title says the first, in the order
// material, vertex shader, fragment shader; mending it shows the other.
TEST_F(ReloadTest, OfTwoStandingFailuresTheTitleSaysTheFirst) {
  Start();
  FakeD3D::state.compile["vs_3_0"].fail = true;
  FakeD3D::state.compile["ps_3_0"].fail = true;
  const std::string vertex =
      "My Game Window - vertex shader: DirectX failed to compiled the vertex "
      "shader from the file data/q.vs.hlsl";
  const std::string fragment = "My Game Window - fragment shader: DirectX failed to compiled the "
                               "fragment shader from the file data/q.ps.hlsl";

  SaveAndTake("data/q.ps.hlsl", "broken fragment");
  EXPECT_EQ(Title(), fragment);
  SaveAndTake("data/q.vs.hlsl", "broken vertex");
  EXPECT_EQ(Title(), vertex);

  FakeD3D::state.compile["vs_3_0"].fail = false;
  SaveAndTake("data/q.vs.hlsl", "mended vertex");
  EXPECT_EQ(Title(), fragment);
  FakeD3D::state.compile["ps_3_0"].fail = false;
  SaveAndTake("data/q.ps.hlsl", "mended fragment");
  EXPECT_EQ(Title(), "My Game Window");
  EXPECT_EQ(FakeWin32::state.titlesSet.size(), 4u) << "a title set when it did not change";
}

// The device's thread has not taken the first reload when the second save
// comes: the second waits for it, and each shows in its turn.
TEST_F(ReloadTest, ASecondChangeBeforeTheFirstIsTakenWaitsForIt) {
  Start();
  WriteMaterial(MaterialWith("color = { 0, 255, 0 }"));
  ASSERT_TRUE(Reloaded());
  WriteMaterial(MaterialWith("color = { 0, 0, 255 }"));
  EXPECT_FALSE(Reloaded()) << "built over the reload that waits";

  TakeFinishedReload();
  EXPECT_EQ(Tint(), (std::vector<float>{0.0f, 1.0f, 0.0f}));
  ASSERT_TRUE(Reloaded());
  TakeFinishedReload();
  EXPECT_EQ(Tint(), (std::vector<float>{0.0f, 0.0f, 1.0f}));
}

// The watcher's thread's passes, on the test's own thread: the platform
// tells of the changes in each folder that holds a watched file, and the
// clock is the fakes' counter, a microsecond a read.
class ReloadPassTest : public ReloadTest {
protected:
  void SetUp() override {
    ReloadTest::SetUp();
    FakeWin32::state.useScriptedCounter = true;
    FakeWin32::state.frequency = 1000000;
    FakeWin32::state.counterSamples = {int64_t{1} << 40};
    FakeWin32::state.counterStep = 1;
  }

  // One pass, its wait answered so; the wait that it made.
  static std::string Pass(DWORD answer) {
    FakeWin32::state.scriptedWaits = {answer};
    CallLog::Reset();
    EXPECT_TRUE(WaitForChangesOnce());
    const std::vector<std::string> waits = CallLog::Matching("WaitForMultipleObjects");
    return waits.size() == 1 ? waits[0] : "";
  }
};

const DWORD kFirstFolder = WAIT_OBJECT_0 + 1;

// The slow look and the settle time, in the fakes' milliseconds (a thousand
// reads of the counter each).
const long kSlowLookMs = 1000 / promised::kSlowLooksPerSecond;
const long kSettleMs = std::lround(promised::kSettleSeconds * 1000);

// A pass's wait as the fakes log it: on the handles, for so many ms.
std::string Waited(const std::string &handles, long ms) {
  return "WaitForMultipleObjects(" + handles + "; " + std::to_string(ms) + " ms)";
}

// Each folder that holds a watched file is told of once, an include's too;
// a change there is looked at at once, and taken at its settle time; with
// nothing told, the next look is the slow one.
TEST_F(ReloadPassTest, AToldChangeIsLookedAtAtOnceAndTakenAtItsSettleTime) {
  std::filesystem::create_directories("data/lib");
  ScratchFolder::Write("data/lib/tint.hlsl", "#define TINT 1");
  FakeD3D::state.compile["ps_3_0"].includes = {"lib/tint.hlsl"};
  Start();

  EXPECT_EQ(Pass(WAIT_TIMEOUT), Waited("stop, data, data/lib", kSlowLookMs));
  EXPECT_EQ(CallLog::Matching("FindFirstChangeNotificationW"),
            (std::vector<std::string>{"FindFirstChangeNotificationW(data)",
                                      "FindFirstChangeNotificationW(data/lib)"}));

  ScratchFolder::Write("data/lib/tint.hlsl", "#define TINT 0.5");
  Pass(kFirstFolder + 1);
  EXPECT_EQ(CallLog::Matching("FindNextChangeNotification"),
            std::vector<std::string>{"FindNextChangeNotification(data/lib)"});
  // Seen, and due at its settle time: the next wait ends there.
  EXPECT_EQ(Pass(WAIT_TIMEOUT), Waited("stop, data, data/lib", kSettleMs));
  EXPECT_TRUE(FakeD3D::state.compileCalls.empty()) << "taken before it settled";
  FakeWin32::state.counterSamples = {FakeWin32::state.lastSample + kSettleMs * 1000};
  Pass(WAIT_TIMEOUT);
  EXPECT_EQ(CompiledPaths("ps_3_0"), std::vector<std::string>{"data/q.ps.hlsl"});

  // While the reload waits for the frame, the next look comes soon.
  EXPECT_EQ(Pass(WAIT_TIMEOUT), Waited("stop, data, data/lib", 5));
  TakeFinishedReload();
  EXPECT_EQ(Pass(WAIT_TIMEOUT), Waited("stop, data, data/lib", kSlowLookMs));
  EXPECT_EQ(CompiledPaths("ps_3_0").size(), 1u) << "one save, one reload";
}

// A folder that cannot be told of is looked at slowly, and asked for again
// at each slow look; a folder whose notification fails is dropped from the
// wait until it can be had again; the stop ends the passes.
TEST_F(ReloadPassTest, WhatThePlatformDoesNotTellOfIsFoundByTheSlowLook) {
  FakeWin32::state.unwatchableFolders = {"data"};
  Start();
  EXPECT_EQ(Pass(WAIT_TIMEOUT), Waited("stop", kSlowLookMs));

  ScratchFolder::Write("data/q.ps.hlsl", "float4 main() : COLOR { return 0.5; }\n");
  FakeWin32::state.counterSamples = {FakeWin32::state.lastSample + kSlowLookMs * 1000};
  FakeWin32::state.unwatchableFolders.clear();
  // The slow look is due at once, and asks for the folder again.
  EXPECT_EQ(Pass(WAIT_TIMEOUT), Waited("stop, data", 0));
  EXPECT_EQ(CallLog::Matching("FindFirstChangeNotificationW(data)").size(), 1u);
  EXPECT_EQ(Pass(WAIT_TIMEOUT), Waited("stop, data", kSettleMs));

  FakeWin32::state.failRearm = true;
  Pass(kFirstFolder);
  EXPECT_EQ(CallLog::Matching("FindCloseChangeNotification(data)").size(), 1u);
  EXPECT_EQ(Pass(WAIT_TIMEOUT).find(", data"), std::string::npos);

  FakeWin32::state.scriptedWaits = {WAIT_OBJECT_0};
  EXPECT_FALSE(WaitForChangesOnce());
}

// A folder deleted and put back from a copy is another folder: its old
// notification, which Wine never fails, is closed at the next slow look and
// the new folder is told of, so that its saves are seen as they come.
TEST_F(ReloadPassTest, AFolderPutBackFromACopyIsToldOfAgain) {
  Start();
  Pass(WAIT_TIMEOUT);
  ASSERT_EQ(CallLog::Matching("FindFirstChangeNotificationW(data)").size(), 1u);

  std::filesystem::rename("data", "data.old");
  std::filesystem::copy("data.old", "data", std::filesystem::copy_options::recursive);
  FakeWin32::state.counterSamples = {FakeWin32::state.lastSample + kSlowLookMs * 1000};
  Pass(WAIT_TIMEOUT);
  EXPECT_EQ(CallLog::Matching("FindCloseChangeNotification(data)").size(), 1u);
  EXPECT_EQ(CallLog::Matching("FindFirstChangeNotificationW(data)").size(), 1u);

  // The same folder at the next slow look: nothing is made again.
  FakeWin32::state.counterSamples = {FakeWin32::state.lastSample + kSlowLookMs * 1000};
  Pass(WAIT_TIMEOUT);
  EXPECT_TRUE(CallLog::Matching("ChangeNotification(data)").empty());
}

// A file's write time to the platform's 100 ns, which the C library's
// rounds to seconds.
FILETIME WriteTimeOf(const char *path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  GetFileAttributesExA(path, GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

void SetWriteTime(const char *path, const FILETIME &time) {
  HANDLE file = CreateFileA(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time)) << path;
  CloseHandle(file);
}

// A file put in place of another of the same size and write time (a copy
// that keeps the time, a checkout) is a change: by its bytes, read again
// when the platform tells of a write, and by its identity when it is
// another file, at any look.
TEST_F(ReloadPassTest, AFileOfTheSameSizeAndTimeIsTakenByItsBytesOrItsIdentity) {
  const std::string first = "float4 main() : COLOR { return 0.25; }\n";
  const std::string second = "float4 main() : COLOR { return 0.75; }\n";
  ScratchFolder::Write("data/q.ps.hlsl", first);
  const FILETIME written = WriteTimeOf("data/q.ps.hlsl");
  Start();
  Pass(WAIT_TIMEOUT);

  // In place: only the bytes differ. Unseen until the platform tells.
  ScratchFolder::Write("data/q.ps.hlsl", second);
  SetWriteTime("data/q.ps.hlsl", written);
  FakeWin32::state.counterSamples = {FakeWin32::state.lastSample + kSlowLookMs * 1000};
  Pass(WAIT_TIMEOUT);
  FakeWin32::state.counterSamples = {FakeWin32::state.lastSample + kSettleMs * 1000};
  Pass(WAIT_TIMEOUT);
  EXPECT_TRUE(FakeD3D::state.compileCalls.empty()) << "bytes read on a look that nothing told of";
  Pass(kFirstFolder);
  FakeWin32::state.counterSamples = {FakeWin32::state.lastSample + kSettleMs * 1000};
  Pass(WAIT_TIMEOUT);
  ASSERT_EQ(CompiledPaths("ps_3_0"), std::vector<std::string>{"data/q.ps.hlsl"});
  TakeFinishedReload();
  FakeD3D::state.compileCalls.clear();

  // Another file of that size and time, renamed over it: seen untold.
  ScratchFolder::Write("data/other.hlsl", first);
  SetWriteTime("data/other.hlsl", written);
  std::filesystem::rename("data/other.hlsl", "data/q.ps.hlsl");
  FakeWin32::state.counterSamples = {FakeWin32::state.lastSample + kSlowLookMs * 1000};
  Pass(WAIT_TIMEOUT);
  FakeWin32::state.counterSamples = {FakeWin32::state.lastSample + kSettleMs * 1000};
  Pass(WAIT_TIMEOUT);
  EXPECT_EQ(CompiledPaths("ps_3_0"), std::vector<std::string>{"data/q.ps.hlsl"});
  TakeFinishedReload();
  EXPECT_EQ(FakeD3D::state.compileReads["ps_3_0"].back(), first);
}

// As many folders are told of as one wait holds beside the stop; the
// folders past them are found by the slow look.
TEST_F(ReloadPassTest, AsManyFoldersAreToldOfAsOneWaitHolds) {
  std::vector<std::string> includes;
  for (int folder = 0; folder < 70; ++folder) {
    const std::string name = "f" + std::to_string(folder) + "/x.hlsl";
    std::filesystem::create_directories("data/f" + std::to_string(folder));
    ScratchFolder::Write("data/" + name, "#define X 1");
    includes.push_back(name);
  }
  FakeD3D::state.compile["ps_3_0"].includes = includes;
  Start();

  const std::string wait = Pass(WAIT_TIMEOUT);
  EXPECT_EQ(CallLog::Matching("FindFirstChangeNotificationW").size(), promised::kToldFolders);
  EXPECT_EQ(static_cast<size_t>(std::count(wait.begin(), wait.end(), ',')), promised::kToldFolders)
      << wait;
  EXPECT_NE(wait.find("; " + std::to_string(kSlowLookMs) + " ms)"), std::string::npos) << wait;
}

// 500 saves in a few seconds, each told of as it comes, 5 ms apart: none
// stays the same for the settle time until the last, which alone is built.
TEST_F(ReloadPassTest, FiveHundredSavesInAFewSecondsGiveOneReload) {
  Start();
  Pass(WAIT_TIMEOUT);
  for (int save = 0; save < 500; ++save) {
    ScratchFolder::Write("data/q.ps.hlsl",
                         "float4 main() : COLOR { return " + std::to_string(save) + "; }\n");
    FakeWin32::state.counterSamples = {FakeWin32::state.lastSample + 5000};
    Pass(kFirstFolder);
  }
  EXPECT_TRUE(FakeD3D::state.compileCalls.empty()) << "built before the saves ended";
  FakeWin32::state.counterSamples = {FakeWin32::state.lastSample + kSettleMs * 1000};
  Pass(WAIT_TIMEOUT);
  Pass(WAIT_TIMEOUT);
  EXPECT_EQ(CompiledPaths("ps_3_0").size(), 1u);
  TakeFinishedReload();
  EXPECT_EQ(FakeD3D::state.compileReads["ps_3_0"].back(),
            "float4 main() : COLOR { return 499; }\n");
}

// A path that a save of the material names is told of from then on, and a
// folder that holds no watched file any more is not.
TEST_F(ReloadPassTest, AFolderThatASaveNamesIsToldOfFromThenOn) {
  std::filesystem::create_directories("shaders");
  ScratchFolder::Write("shaders/q.ps.hlsl", "float4 main() : COLOR { return 1; }\n");
  Start();
  Pass(WAIT_TIMEOUT);

  WriteMaterial("return { vs_path = 'shaders/q.ps.hlsl', ps_path = 'shaders/q.ps.hlsl' }");
  Pass(kFirstFolder);
  FakeWin32::state.counterSamples = {FakeWin32::state.lastSample + kSettleMs * 1000};
  Pass(WAIT_TIMEOUT);
  ASSERT_EQ(CompiledPaths("ps_3_0"), std::vector<std::string>{"shaders/q.ps.hlsl"});
  TakeFinishedReload();
  EXPECT_EQ(Pass(WAIT_TIMEOUT), Waited("stop, data, shaders", kSlowLookMs));
  EXPECT_EQ(CallLog::Matching("FindFirstChangeNotificationW"),
            std::vector<std::string>{"FindFirstChangeNotificationW(shaders)"});
}

struct RuleCase {
  const char *name;
  // Makes what the saved material names before the save: its fragment
  // source past its cap, a folder, a plain source, or nothing.
  std::function<void()> make;
  std::string text;
  std::string title;
  // Whether the fragment stage reaches the compiler: only a source that the
  // rules let through is given to it.
  bool compiled = false;
};

class ReloadRuleTest : public ReloadTest, public ::testing::WithParamInterface<RuleCase> {};

// Each rule that the start-up holds a file to, held to a save of it: the
// reason in the title, nothing compiled that must not be, and the last good
// shaders kept.
TEST_P(ReloadRuleTest, HoldsASaveToTheStartUpsRules) {
  Start();
  IDirect3DPixelShader9 *fragment = s_material->fragmentShader;
  ASSERT_NE(fragment, nullptr);
  GetParam().make();
  const size_t compilesBefore = FakeD3D::state.compileCalls.size();

  SaveAndTake("data/DefaultMaterial.mat.lua", GetParam().text);

  EXPECT_EQ(Title().substr(0, GetParam().title.size()), GetParam().title);
  EXPECT_EQ(s_material->fragmentShader, fragment);
  bool fragmentCompiled = false;
  for (size_t i = compilesBefore; i < FakeD3D::state.compileCalls.size(); ++i)
    fragmentCompiled |= FakeD3D::state.compileCalls[i].profile == "ps_3_0";
  EXPECT_EQ(fragmentCompiled, GetParam().compiled);
}

// A precompiled chunk whose jump leaves its function: refused by the chunk
// check before Lua loads it.
std::string JumpOut() {
  ChunkFunction main;
  main.code = {AsBx(OP_JMP, 0, 100000), Abc(OP_RETURN, 0, 1, 0)};
  return ChunkWriter::Write(main);
}

std::string Naming(const std::string &path) {
  return "return { vs_path = 'data/q.vs.hlsl', ps_path = '" + path + "' }";
}

using promised::kMaterialFileBytes;
using promised::kShaderSourceBytes;

// What a row makes before its save.
void Nothing() {}
void PlainSource(const std::string &path) {
  ScratchFolder::Write(path, "float4 main() : COLOR { return 1; }");
}
void PastItsCap(const std::string &path) {
  ScratchFolder::Write(path, std::string(kShaderSourceBytes + 1, ' '));
}

const std::string kFragment = "My Game Window - fragment shader: ";

INSTANTIATE_TEST_SUITE_P(
    Rules, ReloadRuleTest,
    ::testing::Values(
        RuleCase{"AMaterialPastItsCap", Nothing, "return {}" + std::string(kMaterialFileBytes, ' '),
                 "My Game Window - material: data/DefaultMaterial.mat.lua is " +
                     std::to_string(kMaterialFileBytes + 9) + " bytes, more than the " +
                     std::to_string(kMaterialFileBytes) + " bytes"},
        RuleCase{"ARunawayMaterial", Nothing, "while true do end",
                 "My Game Window - material: data/DefaultMaterial.mat.lua:1: stopped after"},
        RuleCase{"ADamagedChunk", Nothing, JumpOut(),
                 "My Game Window - material: data/DefaultMaterial.mat.lua: damaged precompiled "
                 "chunk"},
        RuleCase{"AZeroByteInTheSourcesPath", [] { PlainSource("data/q.ps.hlsl"); },
                 Naming("data/q.ps.hlsl\\0x"),
                 kFragment + "The fragment shader's source data/q.ps.hlsl x has a zero byte"},
        RuleCase{"ASourcePastItsCap", [] { PastItsCap("data/Big.ps.hlsl"); },
                 Naming("data/Big.ps.hlsl"),
                 kFragment + "The fragment shader's source data/Big.ps.hlsl is " +
                     std::to_string(kShaderSourceBytes + 1) + " bytes"},
        RuleCase{"ASourceThatIsAFolder",
                 [] { std::filesystem::create_directory("data/Folder.ps.hlsl"); },
                 Naming("data/Folder.ps.hlsl"),
                 kFragment + "The fragment shader's source data/Folder.ps.hlsl is a folder"},
        // Not given to the compiler: the compiler's words for a source that
        // it cannot open.
        RuleCase{"ASourceThatCannotBeOpened", Nothing, Naming("data/Missing.ps.hlsl"),
                 kFragment + "DirectX failed to compiled the fragment shader from the file "
                             "data/Missing.ps.hlsl"},
        RuleCase{"AnIncludePastItsCap",
                 [] {
                   PlainSource("data/New.ps.hlsl");
                   PastItsCap("data/Huge.hlsl");
                   FakeD3D::state.compile["ps_3_0"].includes = {"Huge.hlsl"};
                 },
                 Naming("data/New.ps.hlsl"),
                 kFragment + "data/Huge.hlsl is " + std::to_string(kShaderSourceBytes + 1) +
                     " bytes",
                 true}),
    CaseName<RuleCase>);

TEST_F(ReloadTest, AThreadThatCannotBeStartedWatchesNothingAndSaysSo) {
  ASSERT_TRUE(Graphics::Initialize(Window()));
  FakeWin32::state.failCreateThread = true;

  StartWatching();

  EXPECT_EQ(FakeWin32::state.debugOutput,
            std::vector<std::string>{"The material and shader files are not watched: no thread "
                                     "could be started for it\n"});
  ScratchFolder::Write("data/q.ps.hlsl", "changed");
  EXPECT_FALSE(Reloaded());
  TakeFinishedReload();
  StopWatching();
  EXPECT_EQ(Title(), "My Game Window");
}

// Closing while the watcher's thread does not end within the wait: closing
// goes on, and the thread keeps what it works on, its stop event with it.
TEST_F(ReloadTest, AStopWaitThatRunsOutLeavesTheWatcherToItsThread) {
  ASSERT_TRUE(Graphics::Initialize(Window()));
  FakeWin32::state.holdThreads = true;
  StartWatching();
  ASSERT_EQ(FakeWin32::state.heldThreads.size(), 1u);

  StopWatching();

  EXPECT_EQ(
      FakeWin32::state.debugOutput,
      std::vector<std::string>{"Closing while a shader compiles: the reload is left unfinished\n"});
  EXPECT_EQ(CallLog::Matching("WaitForSingleObject(held thread"),
            std::vector<std::string>{"WaitForSingleObject(held thread, 5000)"});
  // The thread, still running: it returns at its next look, its last wait
  // ended by its stop event.
  const FakeWin32::State::HeldThread held = FakeWin32::state.heldThreads[0];
  FakeWin32::state.waitResults.clear();
  held.routine(held.parameter);
  ASSERT_FALSE(FakeWin32::state.waitResults.empty());
  EXPECT_EQ(FakeWin32::state.waitResults.back(), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_FALSE(LookForChanges(now_)) << "a look after closing";
}

} // namespace
