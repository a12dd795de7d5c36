#include "material/Shaders.h"
#include "DeviceFixture.h"
#include "MaterialFixture.h"
#include "messages/ErrorBox.h"
#include "support/CaseName.h"
#include "support/MaterialText.h"
#include "support/Promised.h"
#include "text/BoxText.h"

namespace {

// The loaders on a device and its window, all that they use, and the
// shader sources that they are given.
class ShadersTest : public DeviceFixture {
protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    WriteShaderSources();
  }

  // Joins caption and text with a bar, so that comparing one vector checks the number of boxes,
  // their order and both strings.
  static std::vector<std::string> Boxes() {
    std::vector<std::string> boxes;
    for (const auto &box : FakeWin32::state.messageBoxes)
      boxes.push_back(box.caption + "|" + box.text);
    return boxes;
  }

  // Gives -1 for an entry that is not in the log, so an order check must first make sure that its
  // earliest entry is there.
  static int Index(const std::string &entry) {
    return CallLog::IndexOf(entry);
  }

  // The one compile: of the path, for the profile, entry "main", with the
  // program's include handler, which gave it the source, and no macros or
  // flags.
  static void ExpectOneCompile(const char *path, const char *profile) {
    // A failed ASSERT leaves this helper only, not the calling test, but it does keep the next
    // line from indexing an empty list.
    ASSERT_EQ(FakeD3D::state.compileCalls.size(), 1u);
    const FakeD3D::CompileCall &call = FakeD3D::state.compileCalls[0];
    EXPECT_EQ(call.path, path);
    EXPECT_FALSE(call.defines);
    EXPECT_TRUE(call.include);
    // Opened as binary so that the bytes are compared as they stand, with no line ends translated.
    std::ifstream source(path, std::ios::binary);
    // A vector of one text: the compile read the source once and nothing else for this profile.
    EXPECT_EQ(FakeD3D::state.compileReads[profile],
              (std::vector<std::string>{std::string(std::istreambuf_iterator<char>(source), {})}));
    EXPECT_EQ(call.entry, "main");
    EXPECT_EQ(call.profile, profile);
    EXPECT_EQ(call.flags, 0u);
  }
};

// A material's fields with the colour given, and with none.
MaterialFields Tinted(int red, int green, int blue) {
  MaterialFields fields;
  fields.hasColor = true;
  fields.color[0] = red;
  fields.color[1] = green;
  fields.color[2] = blue;
  return fields;
}
const MaterialFields kNoColor;

// The expected boxes are built from these prefixes and compared letter for letter, so the loaders'
// wording and these must change together.
const char kFragmentPrefix[] = "DirectX failed to compiled the fragment shader from the file ";
const char kVertexPrefix[] = "DirectX failed to compiled the vertex shader from the file ";

TEST_F(ShadersTest, FragmentShaderIsCompiledTintedCreatedAndItsBuffersReleased) {
  IDirect3DPixelShader9 *shader = nullptr;
  FakeD3D::state.compile["ps_3_0"].messages = true; // warnings only
  FakeD3D::state.compile["ps_3_0"].messageText = "warning X3206: implicit truncation";

  EXPECT_TRUE(LoadFragmentShader("data/q.ps.hlsl", Tinted(255, 51, 0), &shader));

  ExpectOneCompile("data/q.ps.hlsl", "ps_3_0");
  EXPECT_TRUE(Boxes().empty()) << "warnings of a successful compile are not shown";
  EXPECT_EQ(FakeD3D::Label(shader), "fragmentShader");
  EXPECT_EQ(Constants("ps_3_0")->floats["g_colorModifier"], (std::vector<float>{1.0f, 0.2f, 0.0f}));
  // Constants first, then the table and the messages go, then creation, then the code.
  const int set =
      Index("SetFloatArray(constants(ps_3_0), device, g_colorModifier, [1, 0.200000003, 0])");
  const int tableReleased = Index("Release(constants(ps_3_0))");
  const int messagesReleased = Index("Release(messages(ps_3_0))");
  const int created = Index("CreatePixelShader(code(ps_3_0))");
  const int codeReleased = Index("Release(code(ps_3_0))");
  ASSERT_GE(set, 0);
  EXPECT_LT(set, tableReleased);
  EXPECT_LT(tableReleased, messagesReleased);
  EXPECT_LT(messagesReleased, created);
  EXPECT_LT(created, codeReleased);
  shader->Release();
  EXPECT_EQ(FakeD3D::Unreleased(), std::vector<std::string>{"device (1)"});
}

TEST_F(ShadersTest, VertexShaderStartsAtTheOriginAndKeepsItsConstantTable) {
  s_meshPosition_screen = {3.0f, -4.0f};
  IDirect3DVertexShader9 *shader = nullptr;

  EXPECT_TRUE(LoadVertexShader("data/q.vs.hlsl", kNoColor, &shader));

  ExpectOneCompile("data/q.vs.hlsl", "vs_3_0");
  EXPECT_EQ(s_meshPosition_screen.x, 0.0f);
  EXPECT_EQ(s_meshPosition_screen.y, 0.0f);
  EXPECT_EQ(FakeD3D::Label(s_vertexShaderConstantTable), "constants(vs_3_0)");
  EXPECT_EQ(Constants("vs_3_0")->floats["g_meshPosition_screen"], (std::vector<float>{0.0f, 0.0f}));
  EXPECT_EQ(FakeD3D::Label(shader), "vertexShader");
  EXPECT_LT(Index("CreateVertexShader(code(vs_3_0))"), Index("Release(code(vs_3_0))"));
  EXPECT_EQ(Index("Release(constants(vs_3_0))"), -1);
  EXPECT_TRUE(Boxes().empty());
  shader->Release();
}

// What the failed compile gives besides its result.
enum class Listing { None, ZeroTerminated, Unterminated };

struct ShaderFailure {
  const char *name;
  ShaderStage stage;
  bool compileFails = false;
  Listing listing = Listing::None;
  bool handsBackItsBuffers = false; // the failed compile gives code and constants too
  const char *failingStep = nullptr;
  std::string expectedBox;
  // The constant is set between compile and creation, so it is expected only in the rows where
  // creation is what fails.
  bool constantsSet = false;
};

class ShaderFailureTest : public ShadersTest,
                          public ::testing::WithParamInterface<ShaderFailure> {};

TEST_P(ShaderFailureTest, ShowsOneBoxStoresNothingAndReleasesEveryBuffer) {
  const ShaderFailure &f = GetParam();
  const bool vertex = f.stage == ShaderStage::kVertex;
  const char *profile = vertex ? "vs_3_0" : "ps_3_0";
  FakeD3D::CompileSetup &setup = FakeD3D::state.compile[profile];
  setup.fail = f.compileFails;
  setup.messages = f.listing != Listing::None;
  setup.messageText = "q.hlsl(3,5): error X3000: syntax error: unexpected token 'float'";
  setup.terminateText = f.listing != Listing::Unterminated;
  setup.handsBackOnFailure = f.handsBackItsBuffers;
  if (f.failingStep)
    FakeD3D::state.failing.insert(f.failingStep);
  s_meshPosition_screen = {1.0f, 1.0f};

  bool result;
  bool stored;
  if (vertex) {
    IDirect3DVertexShader9 *shader = nullptr;
    result = LoadVertexShader("data/q.hlsl", kNoColor, &shader);
    stored = shader != nullptr;
  } else {
    IDirect3DPixelShader9 *shader = nullptr;
    result = LoadFragmentShader("data/q.hlsl", Tinted(1, 2, 3), &shader);
    stored = shader != nullptr;
  }

  EXPECT_FALSE(result);
  EXPECT_FALSE(stored);
  EXPECT_EQ(Boxes(), std::vector<std::string>{f.expectedBox});
  EXPECT_EQ(FakeWin32::state.messageBoxes.at(0).owner, Window());
  EXPECT_EQ(FakeWin32::state.messageBoxes.at(0).type, static_cast<UINT>(MB_ICONERROR));
  const std::string constant = vertex ? "g_meshPosition_screen" : "g_colorModifier";
  EXPECT_EQ(CallLog::Matching("SetFloatArray(constants(" + std::string(profile) + "), device, " +
                              constant)
                .size(),
            f.constantsSet ? 1u : 0u);
  EXPECT_EQ(CallLog::Matching("SetDefaults").size(), 0u);
  if (f.compileFails) {
    EXPECT_EQ(CallLog::Matching(vertex ? "CreateVertexShader" : "CreatePixelShader").size(), 0u)
        << "creation is not attempted after a failed compile";
  }
  if (vertex) {
    EXPECT_EQ(s_meshPosition_screen.x, 0.0f);
    EXPECT_EQ(s_meshPosition_screen.y, 0.0f);
    EXPECT_EQ(s_vertexShaderConstantTable != nullptr, !f.compileFails);
  }
  // Nothing of the stage is left, whatever the compile handed back, but,
  // after a failed creation, the vertex constant table that movement uses.
  std::vector<std::string> expectedLeft = {"device (1)"};
  if (vertex && !f.compileFails)
    expectedLeft.push_back("constants(vs_3_0) (1)");
  EXPECT_EQ(FakeD3D::Unreleased(), expectedLeft);
}

// Must stay the same text as the messageText that the test above gives to the fake compiler.
const std::string kSyntaxErrorListing =
    "q.hlsl(3,5): error X3000: syntax error: unexpected token 'float'";

INSTANTIATE_TEST_SUITE_P(
    Rows, ShaderFailureTest,
    ::testing::Values(
        ShaderFailure{.name = "FragmentCompileWithListing",
                      .stage = ShaderStage::kFragment,
                      .compileFails = true,
                      .listing = Listing::ZeroTerminated,
                      .expectedBox = std::string("No Fragment Shader|") + kFragmentPrefix +
                                     "data/q.hlsl:\n" + kSyntaxErrorListing},
        ShaderFailure{.name = "FragmentCompileWithUnterminatedListing",
                      .stage = ShaderStage::kFragment,
                      .compileFails = true,
                      .listing = Listing::Unterminated,
                      .expectedBox = std::string("No Fragment Shader|") + kFragmentPrefix +
                                     "data/q.hlsl:\n" + kSyntaxErrorListing},
        ShaderFailure{.name = "FragmentCompileWithoutMessages",
                      .stage = ShaderStage::kFragment,
                      .compileFails = true,
                      .expectedBox = std::string("No Fragment Shader|") + kFragmentPrefix +
                                     "data/q.hlsl"},
        ShaderFailure{.name = "FragmentCompileHandingBackItsBuffers",
                      .stage = ShaderStage::kFragment,
                      .compileFails = true,
                      .listing = Listing::ZeroTerminated,
                      .handsBackItsBuffers = true,
                      .expectedBox = std::string("No Fragment Shader|") + kFragmentPrefix +
                                     "data/q.hlsl:\n" + kSyntaxErrorListing},
        ShaderFailure{
            .name = "FragmentCreation",
            .stage = ShaderStage::kFragment,
            .failingStep = "CreatePixelShader",
            .expectedBox = "No Fragment Shader|DirectX failed to create the fragment shader: "
                           "the device refused it with D3DERR_INVALIDCALL (0x8876086C)",
            .constantsSet = true},
        ShaderFailure{.name = "VertexCompileWithListing",
                      .stage = ShaderStage::kVertex,
                      .compileFails = true,
                      .listing = Listing::ZeroTerminated,
                      .expectedBox = std::string("No Vertex Shader|") + kVertexPrefix +
                                     "data/q.hlsl:\n" + kSyntaxErrorListing},
        ShaderFailure{.name = "VertexCompileWithoutMessages",
                      .stage = ShaderStage::kVertex,
                      .compileFails = true,
                      .expectedBox = std::string("No Vertex Shader|") + kVertexPrefix +
                                     "data/q.hlsl"},
        ShaderFailure{.name = "VertexCompileHandingBackItsBuffers",
                      .stage = ShaderStage::kVertex,
                      .compileFails = true,
                      .handsBackItsBuffers = true,
                      .expectedBox = std::string("No Vertex Shader|") + kVertexPrefix +
                                     "data/q.hlsl"},
        ShaderFailure{.name = "VertexCreation",
                      .stage = ShaderStage::kVertex,
                      .listing = Listing::ZeroTerminated,
                      .failingStep = "CreateVertexShader",
                      // The compiler's listing, which may say more than the device.
                      .expectedBox = "No Vertex Shader|DirectX failed to create the vertex "
                                     "shader: the device refused it with D3DERR_INVALIDCALL "
                                     "(0x8876086C)\nThe compiler said:\n" +
                                     kSyntaxErrorListing,
                      .constantsSet = true}),
    CaseName<ShaderFailure>);

// What the compiler is given: every file checked first, and the text that
// the preprocessor makes of them too, before anything is parsed. A stage
// refused so is neither preprocessed nor compiled further; its box says
// what is too long.
struct GivenCase {
  const char *name;
  std::string source = "";  // data/q.ps.hlsl
  std::string include = ""; // data/x.hlsl, when not empty
  std::optional<std::string> preprocessed = std::nullopt;
  bool preprocessFails = false;
  bool preprocessed_ = true; // the preprocessor was asked
  bool compiled = true;      // the compile was asked
  std::string box = "";      // how the box's text starts, or none
};

class GivenToTheCompilerTest : public ShadersTest,
                               public ::testing::WithParamInterface<GivenCase> {};

TEST_P(GivenToTheCompilerTest, IsCheckedBeforeItIsParsed) {
  const GivenCase &c = GetParam();
  ScratchFolder::Write("data/q.ps.hlsl", c.source);
  if (!c.include.empty())
    ScratchFolder::Write("data/x.hlsl", c.include);
  FakeD3D::state.preprocessed = c.preprocessed;
  FakeD3D::state.failPreprocess = c.preprocessFails;
  IDirect3DPixelShader9 *shader = nullptr;

  const bool built = LoadFragmentShader("data/q.ps.hlsl", kNoColor, &shader);

  EXPECT_EQ(CallLog::IndexOf("D3DXPreprocessShaderFromFileA(data/q.ps.hlsl)") >= 0,
            c.preprocessed_);
  EXPECT_EQ(FakeD3D::state.compileCalls.size(), c.compiled ? 1u : 0u);
  if (c.box.empty()) {
    EXPECT_TRUE(built);
    EXPECT_TRUE(Boxes().empty());
  } else {
    EXPECT_FALSE(built);
    ASSERT_EQ(Boxes().size(), 1u);
    const std::string expected = "No Fragment Shader|" + c.box;
    EXPECT_EQ(Boxes()[0].substr(0, expected.size()), expected);
  }
  if (shader)
    shader->Release();
  EXPECT_EQ(FakeD3D::Unreleased(), std::vector<std::string>{"device (1)"});
}

// A word one past its bound, and how a refusal names it.
const std::string kLongWord(promised::kWordBytes + 1, 'n');
const std::string kLongWordIs = "a word of " + std::to_string(promised::kWordBytes + 1) +
                                " bytes, more than the " + std::to_string(promised::kWordBytes);

INSTANTIATE_TEST_SUITE_P(
    Stages, GivenToTheCompilerTest,
    ::testing::Values(
        GivenCase{.name = "AShaderThatBuilds", .source = "float4 main() : COLOR { return 1; }"},
        // A word past its bound in the source: refused before either pass.
        GivenCase{.name = "ASourceThatQuotesPastABound",
                  .source = "float4 main() : COLOR { return " + kLongWord + "; }",
                  .preprocessed_ = false,
                  .compiled = false,
                  .box = kFragmentPrefix + std::string("data/q.ps.hlsl:\ndata/q.ps.hlsl:1: ") +
                         kLongWordIs},
        // A word that the macros make past it: preprocessed, not compiled.
        GivenCase{.name = "ATextItsMacrosMakePastABound",
                  .source = "#define J(a, b) a##b\n",
                  .preprocessed = "\nreturn " + kLongWord + " ;",
                  .compiled = false,
                  .box = kFragmentPrefix +
                         std::string("data/q.ps.hlsl:\ndata/q.ps.hlsl, preprocessed, line 2: its "
                                     "macros make ") +
                         kLongWordIs},
        // A preprocessor that fails leaves the listing to the compile, whose
        // own preprocessing fails so before anything is parsed.
        GivenCase{.name = "APreprocessorThatFails",
                  .source = "float4 main() : COLOR { return 1; }",
                  .preprocessFails = true},
        // An include refused in the preprocessor's pass is refused in the
        // compile's too, which gives its listing after the refusal.
        GivenCase{.name = "AnIncludeThatQuotesPastABound",
                  .source = "#include \"x.hlsl\"\n",
                  .include = "float " + kLongWord + ";",
                  .box = kFragmentPrefix + std::string("data/q.ps.hlsl:\ndata/x.hlsl:1: ") +
                         kLongWordIs}),
    CaseName<GivenCase>);

// The compile is given the bytes that the first read checked, though the
// file changed between the passes.
TEST_F(ShadersTest, TheCompileReadsWhatThePreprocessorsPassRead) {
  ScratchFolder::Write("data/q.ps.hlsl", "float4 main() : COLOR { return 1; }");
  FakeD3D::state.beforeCompile = [] {
    ScratchFolder::Write("data/q.ps.hlsl", "float4 main() : COLOR { return " + kLongWord + "; }");
  };
  IDirect3DPixelShader9 *shader = nullptr;

  ASSERT_TRUE(LoadFragmentShader("data/q.ps.hlsl", kNoColor, &shader));

  EXPECT_EQ(FakeD3D::state.preprocessReads,
            std::vector<std::string>{"float4 main() : COLOR { return 1; }"});
  EXPECT_EQ(FakeD3D::state.compileReads["ps_3_0"], FakeD3D::state.preprocessReads);
  shader->Release();
}

// A path longer than the compiler can quote is not opened by it: the box
// says how long it is, then the path.
TEST_F(ShadersTest, AShaderPathPastItsBoundIsNotGivenToTheCompiler) {
  std::string path = "data/";
  for (int folder = 0; folder < 6; ++folder) {
    path += std::string(59, 'f') + "/";
    std::filesystem::create_directories(path);
  }
  const size_t pastTheBound = promised::kShaderPathBytes + 1;
  path += std::string(pastTheBound - path.size() - 5, 'q') + ".hlsl";
  ASSERT_EQ(path.size(), pastTheBound);
  ScratchFolder::Write(path, "float4 main() : COLOR { return 1; }");
  IDirect3DPixelShader9 *shader = nullptr;

  EXPECT_FALSE(LoadFragmentShader(path, kNoColor, &shader));

  EXPECT_EQ(CallLog::Matching("D3DX").size(), 0u);
  ASSERT_EQ(Boxes().size(), 1u);
  const std::string said =
      "The fragment shader's source has a path of " + std::to_string(pastTheBound) +
      " bytes as the compiler quotes it, more than the " +
      std::to_string(promised::kShaderPathBytes) + " that a shader's path may have: data/f";
  EXPECT_EQ(FakeWin32::state.messageBoxes[0].text.substr(0, said.size()), said);
}

// With all five bytes the text ends at the zero, giving "err" and leaving out the x. With a length
// of 2 it ends at the buffer's end, giving "er", though no zero was met. With no buffer the colon
// and line break go too.
TEST(CompileFailureTextTest, StopsAtTheFirstZeroOrTheBufferEnd) {
  const char listing[] = {'e', 'r', 'r', '\0', 'x'};
  EXPECT_EQ(CompileFailureText("P ", "f", listing, sizeof(listing)), "P f:\nerr");
  EXPECT_EQ(CompileFailureText("P ", "f", listing, 2), "P f:\ner");
  EXPECT_EQ(CompileFailureText("P ", "f", nullptr, 0), "P f");
}

// The fakes' message font (FakeWin32.h), as the box text is laid out in it.
int FakeMessageFontWidth(const char *character, size_t length, void *) {
  // A character of several bytes, or a single byte outside ASCII, takes the full 12. The cast
  // matters where char is signed: such a byte would be negative and never reach 0x80.
  if (length > 1 || static_cast<unsigned char>(character[0]) >= 0x80)
    return 12;
  return character[0] == 'W' ? 11 : character[0] == 'i' ? 3 : 6;
}
const BoxFont kFakeMessageFont = {FakeMessageFontWidth, nullptr, 13};

// A listing of words of wide letters, each line as long as a line the
// character count let through, 3,000 of them: fitted in the pixels of the
// font that the system reports, and in the widest letters' when it cannot
// be measured; every context and font taken is given back.
TEST_F(ShadersTest, AListingIsFittedToTheBoxInThePixelsOfTheMessageFont) {
  std::string listing;
  for (int line = 0; line < 3000; ++line)
    listing += std::string(118, 'W').replace(10, 1, " ").replace(60, 1, " ") + "\n";
  FakeD3D::CompileSetup &setup = FakeD3D::state.compile["ps_3_0"];
  setup.fail = setup.messages = true;
  setup.messageText = listing;
  IDirect3DPixelShader9 *shader = nullptr;
  const std::string unfitted = kFragmentPrefix + std::string("data/q.hlsl:\n") + listing;

  EXPECT_FALSE(LoadFragmentShader("data/q.hlsl", kNoColor, &shader));
  FakeWin32::state.failMessageFont = true;
  EXPECT_FALSE(LoadFragmentShader("data/q.hlsl", kNoColor, &shader));

  ASSERT_EQ(FakeWin32::state.messageBoxes.size(), 2u);
  EXPECT_EQ(FakeWin32::state.messageBoxes[0].text, LayOutForABox(unfitted, kFakeMessageFont));
  EXPECT_EQ(FakeWin32::state.messageBoxes[1].text, LayOutForABox(unfitted, WidestLetters()));
  EXPECT_NE(FakeWin32::state.messageBoxes[0].text, FakeWin32::state.messageBoxes[1].text);
  EXPECT_NE(FakeWin32::state.messageBoxes[0].text.find("more lines)"), std::string::npos);
  EXPECT_EQ(FakeWin32::state.gdiHeld, 0);
}

// The loaders as LoadMaterial runs them, from a renderer that starts empty.
using ShadersFromTheMaterialTest = MaterialFixture;

TEST_F(ShadersFromTheMaterialTest, ABrokenFragmentShaderIsReportedAndTheVertexShaderStillBuilt) {
  WriteMaterial(MaterialWith("color = { 1, 2, 3 }"));
  // Set before Initialize, which is what loads the material and compiles its shaders.
  FakeD3D::state.compile["ps_3_0"].fail = true;

  // A broken stage does not fail the start-up: the result is still true, and the stage is left
  // null.
  ASSERT_TRUE(Graphics::Initialize(Window()));

  ASSERT_EQ(FakeWin32::state.messageBoxes.size(), 1u);
  EXPECT_EQ(FakeWin32::state.messageBoxes[0].caption, "No Fragment Shader");
  EXPECT_EQ(s_material->fragmentShader, nullptr);
  EXPECT_EQ(FakeD3D::Label(s_material->vertexShader), "vertexShader");
  // ShutDown skips the empty stage.
  Graphics::ShutDown();
  // Here even the device must be gone, since ShutDown releases the whole renderer and not just the
  // shaders.
  EXPECT_EQ(FakeD3D::Unreleased(), std::vector<std::string>{});
}

} // namespace

namespace {

// A reload's install on a stage that has a shader: the new one replaces it,
// the old one released once, only when the new one is made; a failure
// keeps the old one, says why and shows no box.
struct ReplaceCase {
  const char *name;
  ShaderStage stage;
  // Applies to the replacement only; the shader that it would replace is made without trouble.
  bool createFails;
};

class ReplaceTest : public ShadersTest, public ::testing::WithParamInterface<ReplaceCase> {};

// Can be asked about an object whose last reference is gone: the fake keeps its record, and the
// count then reads 0. The pointer must be one that the fake handed out, as at() throws for an
// unknown key.
int Refs(const void *object) {
  return static_cast<int>(FakeD3D::state.byInterface.at(object)->refs);
}

TEST_P(ReplaceTest, TheOldShaderIsReleasedOnceOnlyWhenTheNewOneIsMade) {
  const ReplaceCase &c = GetParam();
  const bool vertex = c.stage == ShaderStage::kVertex;
  ASSERT_TRUE(vertex ? LoadVertexShader("data/q.hlsl", kNoColor, &s_material->vertexShader)
                     : LoadFragmentShader("data/q.hlsl", kNoColor, &s_material->fragmentShader));
  void *const old = vertex ? static_cast<void *>(s_material->vertexShader)
                           : static_cast<void *>(s_material->fragmentShader);
  ID3DXConstantTable *const oldTable = s_vertexShaderConstantTable;
  s_meshPosition_screen = {0.5f, -0.25f};
  if (c.createFails)
    FakeD3D::state.failing.insert(vertex ? "CreateVertexShader" : "CreatePixelShader");

  CompiledStage compiled;
  ASSERT_TRUE(CompileStage(c.stage, "data/q.hlsl", &compiled));
  std::string why;
  const bool installed =
      vertex ? InstallShader(&compiled, kNoColor, &s_material->vertexShader, &why)
             : InstallShader(&compiled, kNoColor, &s_material->fragmentShader, &why);
  void *const now = vertex ? static_cast<void *>(s_material->vertexShader)
                           : static_cast<void *>(s_material->fragmentShader);

  EXPECT_EQ(installed, !c.createFails);
  EXPECT_TRUE(FakeWin32::state.messageBoxes.empty());
  if (c.createFails) {
    EXPECT_EQ(now, old);
    EXPECT_EQ(Refs(old), 1);
    EXPECT_EQ(why, std::string("DirectX failed to create the ") + (vertex ? "vertex" : "fragment") +
                       " shader: the device refused it with D3DERR_INVALIDCALL (0x8876086C)");
    EXPECT_EQ(s_vertexShaderConstantTable, oldTable);
  } else {
    EXPECT_NE(now, old);
    EXPECT_EQ(Refs(old), 0);
    EXPECT_EQ(Refs(now), 1);
    if (vertex) {
      EXPECT_NE(s_vertexShaderConstantTable, oldTable);
      EXPECT_EQ(Refs(oldTable), 0);
    }
  }
  // The quad stays where it was: only the start-up load puts it at the origin.
  EXPECT_EQ(s_meshPosition_screen.x, 0.5f);
  EXPECT_EQ(s_meshPosition_screen.y, -0.25f);
  // Nothing of the compile is left but the shader, and the vertex stage's table.
  std::vector<std::string> left;
  for (const std::string &label : FakeD3D::Unreleased())
    if (label.rfind("code", 0) == 0 || label.rfind("messages", 0) == 0)
      left.push_back(label);
  EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
}

// Both stages with both outcomes, four rows in all.
INSTANTIATE_TEST_SUITE_P(Stages, ReplaceTest,
                         ::testing::Values(ReplaceCase{"Vertex", ShaderStage::kVertex, false},
                                           ReplaceCase{"Fragment", ShaderStage::kFragment, false},
                                           ReplaceCase{"VertexNotMade", ShaderStage::kVertex, true},
                                           ReplaceCase{"FragmentNotMade", ShaderStage::kFragment,
                                                       true}),
                         CaseName<ReplaceCase>);

} // namespace
