#include "MaterialFixture.h"
#include "material/MaterialLoad.h"
#include "portable/FakeLua.h"
#include "support/CaseName.h"
#include "support/Promised.h"

extern "C" {
#include <lua.h>
}

#include <algorithm>
#include <fstream>

namespace {

// Ends in a newline, so the reason starts on a line of its own.
const char kLuaErrorPrefix[] = "Failed to read the material file data/DefaultMaterial.mat.lua:\n";

// What the loader does with what the material run gives (the run itself is
// tested natively): the boxes, the shaders it builds and in which order.
using MaterialTest = MaterialFixture;

TEST_F(MaterialTest, ColorValuesAreDividedBy255InSinglePrecision) {
  // 16777219 is no float: as one, 16777220, which divided in single
  // precision gives 65793.0234375; divided in double precision and then
  // narrowed, it would give 65793.015625.
  WriteMaterial(MaterialWith("color = { 16777219, 51, 510 }"));
  // Floats near 65793 lie 0.0078125 apart, which is why the two ways of dividing end on
  // neighbouring values. The other two show the plain cases: 51 / 255 is 0.2, and 510 / 255 is 2,
  // so a value above 255 is not clamped.
  ASSERT_TRUE(Graphics::Initialize(Window()));
  EXPECT_EQ(Constants("ps_3_0")->floats["g_colorModifier"],
            (std::vector<float>{65793.0234375f, 0.2f, 2.0f}));
}

TEST_F(MaterialTest, WithoutAColorTheFragmentShaderTakesItsDeclaredDefaults) {
  WriteMaterial(MaterialWith(""));

  ASSERT_TRUE(Graphics::Initialize(Window()));

  FakeD3D::ConstantTable *constants = Constants("ps_3_0");
  // Constants gives null when no table was made for the profile, so the test has to end here
  // before the pointer is used.
  ASSERT_NE(constants, nullptr);
  EXPECT_EQ(constants->setDefaultsCalls, 1);
  // Looked up with count, because operator[] would add the very entry that must be absent.
  EXPECT_EQ(constants->floats.count("g_colorModifier"), 0u);
  EXPECT_EQ(CallLog::Matching("SetDefaults(constants(ps_3_0), device)").size(), 1u);
}

TEST_F(MaterialTest, BuildsTheFragmentShaderFirstFromTheNamedFilesIntoTheMaterial) {
  WriteMaterial("return { vs_path = 'shaders/v.hlsl', ps_path = 'shaders/p.hlsl', other = 1 }");
  std::filesystem::create_directory("shaders");
  ScratchFolder::Write("shaders/v.hlsl", "vertex");
  ScratchFolder::Write("shaders/p.hlsl", "fragment");

  ASSERT_TRUE(Graphics::Initialize(Window()));

  EXPECT_EQ(CallLog::Matching("D3DXCompileShaderFromFileA"),
            (std::vector<std::string>{"D3DXCompileShaderFromFileA(shaders/p.hlsl, ps_3_0)",
                                      "D3DXCompileShaderFromFileA(shaders/v.hlsl, vs_3_0)"}));
  EXPECT_EQ(FakeD3D::Label(s_material->fragmentShader), "fragmentShader");
  EXPECT_EQ(FakeD3D::Label(s_material->vertexShader), "vertexShader");
  EXPECT_TRUE(FakeWin32::state.messageBoxes.empty());
}

// `key` and `caption` belong to the stage whose path is unusable, `builtProfile` to the other one,
// which must still be compiled.
struct MissingPathCase {
  const char *name;
  const char *material;
  const char *key;
  const char *caption;
  const char *builtProfile;
};

class MissingPathTest : public MaterialFixture,
                        public ::testing::WithParamInterface<MissingPathCase> {};

TEST_P(MissingPathTest, NamesTheKeyInOneBoxAndStillBuildsTheOtherStage) {
  const MissingPathCase &c = GetParam();
  WriteMaterial(c.material);
  ScratchFolder::Write("v", "vertex");
  ScratchFolder::Write("p", "fragment");

  ASSERT_TRUE(Graphics::Initialize(Window()));

  ASSERT_EQ(FakeWin32::state.messageBoxes.size(), 1u);
  const auto &box = FakeWin32::state.messageBoxes[0];
  EXPECT_EQ(box.text, std::string("The material file data/DefaultMaterial.mat.lua gives no text "
                                  "for \"") +
                          c.key + "\"");
  EXPECT_EQ(box.caption, c.caption);
  EXPECT_EQ(box.owner, Window());
  EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONERROR));
  ASSERT_EQ(FakeD3D::state.compileCalls.size(), 1u);
  EXPECT_EQ(FakeD3D::state.compileCalls[0].profile, c.builtProfile);
}

// A path that is absent and one of the wrong type, a table or a boolean, are reported in the same
// words.
INSTANTIATE_TEST_SUITE_P(
    Paths, MissingPathTest,
    ::testing::Values(MissingPathCase{"VertexMissing", "return { ps_path = 'p' }", "vs_path",
                                      "No Vertex Shader", "ps_3_0"},
                      MissingPathCase{"FragmentIsATable", "return { vs_path = 'v', ps_path = {} }",
                                      "ps_path", "No Fragment Shader", "vs_3_0"},
                      MissingPathCase{"VertexIsABoolean",
                                      "return { vs_path = true, ps_path = 'p' }", "vs_path",
                                      "No Vertex Shader", "ps_3_0"}),
    CaseName<MissingPathCase>);

// The file parses and fails only when run, at its second line, where a nil value is indexed; the
// message has to carry that line number.
TEST_F(MaterialTest, AFileThatCannotBeReadCostsOneBoxOfItsOwnAndBuildsNothing) {
  WriteMaterial("local t = nil\nreturn t.x");

  EXPECT_TRUE(Graphics::Initialize(Window()));

  EXPECT_EQ(OnlyMaterialBox(), std::string(kLuaErrorPrefix) +
                                   "data/DefaultMaterial.mat.lua:2: attempt to index local 't' (a "
                                   "nil value)");
  // The table comes from compiling the vertex shader, so it stays null when nothing is compiled.
  EXPECT_EQ(s_vertexShaderConstantTable, nullptr);
}

TEST_F(MaterialTest, TheReasonIsFittedToTheBoxAndThePrefixIsNot) {
  // A syntax error of a file of 3,000 lines, which Lua's message quotes.
  WriteMaterial("local x = 1\n[[" + std::string(3000 * 5, '\n') + "]]");

  EXPECT_TRUE(Graphics::Initialize(Window()));

  const std::string text = OnlyMaterialBox();
  EXPECT_EQ(text.rfind(std::string(kLuaErrorPrefix) + "data/DefaultMaterial.mat.lua:15002:", 0), 0u)
      << text.substr(0, 200);
  EXPECT_NE(text.find("more lines)"), std::string::npos) << text.substr(0, 400);
}

// A clock that says a millisecond has gone by at each look.
void ScriptTheClock(int64_t stepMs) {
  // At 1000 counts a second, one count is a millisecond. The first look gives 5000 and each later
  // one `stepMs` more. With a step of 1, look number n sees n - 1 ms gone by, so look 2002 is the
  // first to see more than 2000.
  FakeWin32::state.useScriptedCounter = true;
  FakeWin32::state.frequency = 1000;
  FakeWin32::state.counterSamples = {5000};
  FakeWin32::state.counterStep = stepMs;
}

int CounterReads() {
  return static_cast<int>(CallLog::Matching("QueryPerformanceCounter").size());
}

TEST_F(MaterialTest, TheRunIsTimedByThePerformanceCounter) {
  // A millisecond a look: stopped at the first look past 2 s.
  WriteMaterial("while true do end");
  // The loop in the material does not end by itself. Scripted time stops it after a fixed number
  // of looks, however fast the machine is.
  ScriptTheClock(1);

  EXPECT_TRUE(Graphics::Initialize(Window()));

  EXPECT_EQ(OnlyMaterialBox(),
            std::string(kLuaErrorPrefix) +
                "data/DefaultMaterial.mat.lua:1: stopped after 2.0 s:\na material file must return "
                "its table without running so long");
  // The start, and one look a millisecond to just past the bound.
  EXPECT_EQ(CounterReads(), 2002);
}

TEST_F(MaterialTest, AMissingFileIsReportedWithTheFolderItWasLookedForIn) {
  char folder[MAX_PATH * 4];
  // Returns the length without the closing zero, or 0 on failure, which the next line rules out.
  const DWORD length = GetCurrentDirectoryA(sizeof(folder), folder);
  ASSERT_GT(length, 0u);

  EXPECT_TRUE(Graphics::Initialize(Window()));

  // The folder's name is long here, and the box breaks it where it runs
  // long without a blank: without those breaks it is the folder.
  const std::string said = std::string(kLuaErrorPrefix) +
                           "cannot open data/DefaultMaterial.mat.lua: No such file or directory\n"
                           "in the folder ";
  const std::string text = OnlyMaterialBox();
  // Ends the test when the start differs, since substr below throws if the text is shorter than
  // `said`.
  ASSERT_EQ(text.compare(0, said.size(), said), 0) << text;
  std::string named = text.substr(said.size());
  // Only the folder's part loses its line breaks; those in the message before it were already
  // compared as they are.
  named.erase(std::remove(named.begin(), named.end(), '\n'), named.end());
  EXPECT_EQ(named, std::string(folder, length));
}

TEST_F(MaterialTest, ALuaStateThatCannotStartIsReportedAndBothStagesStayEmpty) {
  // The state lives for the process: start without one, whatever ran before.
  if (s_luaState) {
    lua_close(s_luaState);
    // Without this the loader would find a pointer to a closed state and not ask for a new one.
    s_luaState = nullptr;
  }
  WriteMaterial(MaterialWith(""));
  // The flag belongs to the fake and outlasts the test, so it is set back right after Initialize.
  // The material itself is valid, which leaves Lua as the only cause of the box.
  FakeLua::failNewState = true;
  const int callsBefore = FakeLua::newStateCalls;

  EXPECT_TRUE(Graphics::Initialize(Window()));
  FakeLua::failNewState = false;

  // Compared with the count from before, because the counter runs on across tests; one more means
  // that the start is not tried again.
  EXPECT_EQ(FakeLua::newStateCalls, callsBefore + 1);
  EXPECT_EQ(OnlyMaterialBox(),
            "Lua could not start to read the material file data/DefaultMaterial.mat.lua");
  EXPECT_EQ(s_luaState, nullptr);
}

// `compiled` holds "profile path" entries in the order of the calls, so it also shows which stage
// was left out.
struct SourceCase {
  const char *name;
  std::string material;
  size_t psSourceBytes; // the size of data/q.ps.hlsl, written when not 0
  std::string box;      // caption|text, or "" for none
  std::vector<std::string> compiled;
};

// `bytes` of blank lines: a shader source of that size that builds.
std::string BlankLines(size_t bytes) {
  std::string text(bytes, ' ');
  for (size_t at = 63; at < bytes; at += 64)
    text[at] = '\n';
  return text;
}

class ShaderSourceTest : public MaterialFixture,
                         public ::testing::WithParamInterface<SourceCase> {};

// A shader source is looked at before the compiler is given it, as the
// material file is: what must not be read costs its stage's box, and the
// other stage is still built.
TEST_P(ShaderSourceTest, IsLookedAtBeforeTheCompilerIsGivenIt) {
  const SourceCase &c = GetParam();
  WriteMaterial(c.material);
  if (c.psSourceBytes)
    std::ofstream("data/q.ps.hlsl", std::ios::binary) << BlankLines(c.psSourceBytes);

  ASSERT_TRUE(Graphics::Initialize(Window()));

  std::vector<std::string> boxes;
  for (const auto &box : FakeWin32::state.messageBoxes) {
    boxes.push_back(box.caption + "|" + box.text);
    EXPECT_EQ(box.owner, Window());
    EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONERROR));
  }
  EXPECT_EQ(boxes, c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
  std::vector<std::string> compiled;
  for (const auto &call : FakeD3D::state.compileCalls)
    compiled.push_back(call.profile + " " + call.path);
  EXPECT_EQ(compiled, c.compiled);
}

using promised::kShaderSourceBytes;

INSTANTIATE_TEST_SUITE_P(
    Sources, ShaderSourceTest,
    ::testing::Values(
        SourceCase{"AZeroByteInThePath",
                   "return { vs_path = 'data/q.vs.hlsl', ps_path = 'data/q.ps.hlsl\\0x' }",
                   0,
                   "No Fragment Shader|The fragment shader's source data/q.ps.hlsl\\0x has a zero "
                   "byte in its name, which no file's name may have",
                   {"vs_3_0 data/q.vs.hlsl"}},
        SourceCase{"AFolder",
                   "return { vs_path = 'data', ps_path = 'data/q.ps.hlsl' }",
                   0,
                   "No Vertex Shader|The vertex shader's source data is a folder, not a file on "
                   "disk",
                   {"ps_3_0 data/q.ps.hlsl"}},
        SourceCase{"ASourceAtItsCap",
                   MaterialWith(""),
                   kShaderSourceBytes,
                   "",
                   {"ps_3_0 data/q.ps.hlsl", "vs_3_0 data/q.vs.hlsl"}},
        SourceCase{"ASourceOneBytePastItsCap",
                   MaterialWith(""),
                   kShaderSourceBytes + 1,
                   "No Fragment Shader|The fragment shader's source data/q.ps.hlsl is " +
                       std::to_string(kShaderSourceBytes + 1) + " bytes, more than the " +
                       std::to_string(kShaderSourceBytes) + " bytes that a shader source may have",
                   {"vs_3_0 data/q.vs.hlsl"}}),
    CaseName<SourceCase>);

} // namespace
