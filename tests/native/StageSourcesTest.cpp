#include "sources/StageSources.h"
#include "support/CaseName.h"
#include "support/Promised.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// `bytes` of blank lines, as a large file that the compiler reads whole.
std::string BlankLines(size_t bytes) {
  std::string text(bytes, ' ');
  for (size_t at = 63; at < bytes; at += 64)
    text[at] = '\n';
  return text;
}

using promised::kShaderSourceBytes;
using promised::kStageBytes;
using promised::kStageOpens;
using promised::kWordBytes;

// A file's refusal for its size, as the box says it.
std::string PastItsCap(const std::string &path, size_t bytes) {
  return path + " is " + std::to_string(bytes) + " bytes, more than the " +
         std::to_string(kShaderSourceBytes) + " bytes that a shader source may have";
}

struct PathCase {
  const char *name;
  const char *includer;
  const char *included;
  const char *path;
};

class IncludedPathTest : public ::testing::TestWithParam<PathCase> {};

// Where Wine's own handler looks: beside the file that includes, of either
// slash; a name that says its own place from a root is taken as it is.
TEST_P(IncludedPathTest, IsLookedForBesideItsIncluder) {
  EXPECT_EQ(IncludedPath(GetParam().includer, GetParam().included), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Names, IncludedPathTest,
    ::testing::Values(
        PathCase{"Beside", "data/Quad.ps.hlsl", "tint.hlsl", "data/tint.hlsl"},
        PathCase{"BesideOfABackslash", "data\\Quad.ps.hlsl", "tint.hlsl", "data\\tint.hlsl"},
        PathCase{"InTheWorkingFolder", "Quad.ps.hlsl", "tint.hlsl", "tint.hlsl"},
        PathCase{"ThroughAFolder", "data/Quad.ps.hlsl", "lib/tint.hlsl", "data/lib/tint.hlsl"},
        PathCase{"Upwards", "data/lib/a.hlsl", "../b.hlsl", "data/lib/../b.hlsl"},
        PathCase{"FromADrive", "data/Quad.ps.hlsl", "C:\\lib\\tint.hlsl", "C:\\lib\\tint.hlsl"},
        PathCase{"FromTheRoot", "data/Quad.ps.hlsl", "/lib/tint.hlsl", "/lib/tint.hlsl"},
        PathCase{"FromTheRootOfABackslash", "data/Quad.ps.hlsl", "\\lib\\t.hlsl", "\\lib\\t.hlsl"},
        PathCase{"OfTheLongForm", "data/Quad.ps.hlsl", "\\\\?\\C:/t.hlsl", "\\\\?\\C:/t.hlsl"}),
    CaseName<PathCase>);

class StageSourcesTest : public ::testing::Test {
protected:
  ScratchFolder folder_;

  // Opens as the compiler does, and the bytes it was given; "" when refused.
  static std::string Opened(StageSources *sources, const char *name, const void *parent = nullptr,
                            const char **data = nullptr) {
    size_t size = 0;
    const char *bytes = sources->Open(name, parent, &size);
    if (data)
      *data = bytes;
    return bytes ? std::string(bytes, size) : std::string();
  }

  static std::vector<std::string> Paths(const StageSources &sources) {
    std::vector<std::string> paths;
    for (const StampedFile &file : sources.Files())
      paths.push_back(file.path);
    return paths;
  }
};

// Wine's compiler reads the source through the handler first, then each
// include, its nested ones with their includer's bytes as the parent.
TEST_F(StageSourcesTest, ReadsTheSourceAndEachIncludeWhereTheCompilerLooks) {
  ScratchFolder::Write("data/Quad.ps.hlsl", "#include \"lib/a.hlsl\"");
  ScratchFolder::Write("data/lib/a.hlsl", "#include \"b.hlsl\"");
  ScratchFolder::Write("data/lib/b.hlsl", "#define B 1");
  ScratchFolder::Write("lib/a.hlsl", "the wrong one");
  StageSources sources("data/Quad.ps.hlsl");

  EXPECT_EQ(Opened(&sources, "data/Quad.ps.hlsl"), "#include \"lib/a.hlsl\"");
  const char *a = nullptr;
  EXPECT_EQ(Opened(&sources, "lib/a.hlsl", nullptr, &a), "#include \"b.hlsl\"");
  EXPECT_EQ(Opened(&sources, "b.hlsl", a), "#define B 1");

  EXPECT_EQ(Paths(sources),
            (std::vector<std::string>{"data/Quad.ps.hlsl", "data/lib/a.hlsl", "data/lib/b.hlsl"}));
  EXPECT_EQ(sources.Refusal(), "");
  for (const StampedFile &file : sources.Files())
    EXPECT_EQ(file.stamp, StampOfFile(file.path.c_str())) << file.path;
}

// The compiler of Windows reads the source itself and asks only for what
// it includes, with a parent that the handler never gave out.
TEST_F(StageSourcesTest, AnIncludeAskedForFirstIsBesideTheSource) {
  ScratchFolder::Write("data/Quad.ps.hlsl", "source");
  ScratchFolder::Write("data/tint.hlsl", "tint");
  const std::string sourceBytes = "source";
  StageSources sources("data/Quad.ps.hlsl");

  EXPECT_EQ(Opened(&sources, "tint.hlsl", sourceBytes.data()), "tint");
  EXPECT_EQ(Paths(sources), (std::vector<std::string>{"data/Quad.ps.hlsl", "data/tint.hlsl"}));
}

// A file is listed once however often it is included, and a file that was
// not there is listed too: it is what a save would bring.
TEST_F(StageSourcesTest, ListsEachFileLookedForOnceTheMissingOnesToo) {
  ScratchFolder::Write("data/Quad.ps.hlsl", "source");
  ScratchFolder::Write("data/tint.hlsl", "tint");
  StageSources sources("data/Quad.ps.hlsl");

  Opened(&sources, "data/Quad.ps.hlsl");
  Opened(&sources, "tint.hlsl");
  Opened(&sources, "tint.hlsl");
  EXPECT_EQ(Opened(&sources, "missing.hlsl"), "");

  EXPECT_EQ(Paths(sources),
            (std::vector<std::string>{"data/Quad.ps.hlsl", "data/tint.hlsl", "data/missing.hlsl"}));
  EXPECT_EQ(sources.Refusal().rfind("cannot open data/missing.hlsl: ", 0), 0u) << sources.Refusal();
  EXPECT_FALSE(sources.Files().back().stamp.onDisk);
}

struct RefusedCase {
  const char *name;
  void (*make)();
  std::string refusal;
};

class RefusedIncludeTest : public StageSourcesTest,
                           public ::testing::WithParamInterface<RefusedCase> {};

// Each include is held to the source's rules, unread when refused; the
// first refusal is the one said, and the includes before it were given.
TEST_P(RefusedIncludeTest, IsNotGivenToTheCompilerAndSaysWhy) {
  ScratchFolder::Write("data/Quad.ps.hlsl", "#include \"x.hlsl\"");
  GetParam().make();
  StageSources sources("data/Quad.ps.hlsl");

  ASSERT_EQ(Opened(&sources, "data/Quad.ps.hlsl"), "#include \"x.hlsl\"");
  size_t size = 0;
  EXPECT_EQ(sources.Open("x.hlsl", nullptr, &size), nullptr);

  EXPECT_EQ(sources.Refusal(), GetParam().refusal);
  EXPECT_EQ(Paths(sources), (std::vector<std::string>{"data/Quad.ps.hlsl", "data/x.hlsl"}));
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedIncludeTest,
    ::testing::Values(RefusedCase{"OnePastItsCap",
                                  [] {
                                    ScratchFolder::Write("data/x.hlsl",
                                                         std::string(kShaderSourceBytes + 1, ' '));
                                  },
                                  PastItsCap("data/x.hlsl", kShaderSourceBytes + 1)},
                      // 2 GiB, the size that ended the program inside the platform's
                      // compiler, and never read.
                      RefusedCase{"OfTwoGiB",
                                  [] {
                                    ScratchFolder::Write("data/x.hlsl", "");
                                    ASSERT_EQ(truncate("data/x.hlsl", off_t{2} << 30), 0);
                                  },
                                  PastItsCap("data/x.hlsl", size_t{2} << 30)},
                      RefusedCase{"AFolder",
                                  [] { std::filesystem::create_directories("data/x.hlsl"); },
                                  "data/x.hlsl is a folder, not a file on disk"},
                      RefusedCase{"APipe", [] { ASSERT_EQ(mkfifo("data/x.hlsl", 0600), 0); },
                                  "data/x.hlsl is a pipe, not a file on disk"}),
    CaseName<RefusedCase>);

TEST_F(StageSourcesTest, AnIncludeAtTheFilesCapIsRead) {
  ScratchFolder::Write("data/Quad.ps.hlsl", "source");
  ScratchFolder::Write("data/x.hlsl", BlankLines(kShaderSourceBytes));
  StageSources sources("data/Quad.ps.hlsl");

  EXPECT_EQ(Opened(&sources, "x.hlsl").size(), kShaderSourceBytes);
  EXPECT_EQ(sources.Refusal(), "");
}

// What one stage reads in all, each open counted: its bound exactly, then
// one byte more.
TEST_F(StageSourcesTest, AStageReadsAtMostFourMiBInAll) {
  ScratchFolder::Write("data/Quad.ps.hlsl", BlankLines(kShaderSourceBytes - 1));
  ScratchFolder::Write("data/x.hlsl", BlankLines(kShaderSourceBytes));
  ScratchFolder::Write("data/one.hlsl", " ");
  StageSources sources("data/Quad.ps.hlsl");
  Opened(&sources, "data/Quad.ps.hlsl");
  for (size_t i = 1; i < kStageBytes / kShaderSourceBytes; ++i)
    ASSERT_EQ(Opened(&sources, "x.hlsl").size(), kShaderSourceBytes) << i;
  EXPECT_EQ(Opened(&sources, "one.hlsl"), " ");
  ASSERT_EQ(sources.Refusal(), "");

  EXPECT_EQ(Opened(&sources, "one.hlsl"), "");
  EXPECT_EQ(sources.Refusal(), "data/Quad.ps.hlsl and its includes come to more than " +
                                   std::to_string(kStageBytes) + " bytes at data/one.hlsl");
}

// A file that includes itself without end is stopped at the 257th open.
TEST_F(StageSourcesTest, AStageOpensAtMost256Files) {
  ScratchFolder::Write("data/Quad.ps.hlsl", "#include \"Quad.ps.hlsl\"");
  StageSources sources("data/Quad.ps.hlsl");
  const char *parent = nullptr;
  EXPECT_FALSE(Opened(&sources, "data/Quad.ps.hlsl", nullptr, &parent).empty());
  for (size_t open = 2; open <= kStageOpens; ++open)
    ASSERT_FALSE(Opened(&sources, "Quad.ps.hlsl", parent, &parent).empty()) << open;
  ASSERT_EQ(sources.Refusal(), "");

  EXPECT_EQ(Opened(&sources, "Quad.ps.hlsl", parent), "");
  EXPECT_EQ(sources.Refusal(), "data/Quad.ps.hlsl opens more than " + std::to_string(kStageOpens) +
                                   " files with its includes: does data/Quad.ps.hlsl include "
                                   "itself?");
  EXPECT_EQ(Paths(sources), std::vector<std::string>{"data/Quad.ps.hlsl"});
}

struct TextCase {
  const char *name;
  std::string file;
  std::string given; // what the compiler is given; empty when refused
  std::string refused;
};

class TextForTheCompilerTest : public StageSourcesTest,
                               public ::testing::WithParamInterface<TextCase> {};

// The compiler reads only UTF-8 and takes a byte order mark for text: a
// file is given without its mark, UTF-16 as UTF-8, and a mark anywhere
// else is named with its line. Byte for byte, the source and an include
// alike.
TEST_P(TextForTheCompilerTest, IsUtf8WithoutAMark) {
  for (const char *path : {"data/Quad.ps.hlsl", "data/tint.hlsl"}) {
    ScratchFolder::Write("data/Quad.ps.hlsl", "#include \"tint.hlsl\"");
    ScratchFolder::Write(path, GetParam().file);
    StageSources sources("data/Quad.ps.hlsl");
    const std::string source = Opened(&sources, "data/Quad.ps.hlsl");
    const std::string given =
        std::string(path) == "data/Quad.ps.hlsl" ? source : Opened(&sources, "tint.hlsl");
    EXPECT_EQ(given, GetParam().given) << path;
    const std::string refused = GetParam().refused.empty() ? "" : path + GetParam().refused;
    EXPECT_EQ(sources.Refusal(), refused) << path;
  }
}

const char kMiddleMark[] =
    ": a byte order mark (U+FEFF) after the start of the file, which the compiler reads as text";

// "x" is U+0078, "é" U+00E9, "€" U+20AC and "😀" U+1F600, a surrogate pair.
INSTANTIATE_TEST_SUITE_P(
    Encodings, TextForTheCompilerTest,
    ::testing::Values(
        TextCase{"Utf8", "float x;", "float x;", ""},
        TextCase{"Utf8WithItsMark",
                 "\xEF\xBB\xBF"
                 "float x;",
                 "float x;", ""},
        TextCase{"Utf8WithHalfAMark",
                 "\xEF\xBB"
                 "float x;",
                 "\xEF\xBB"
                 "float x;",
                 ""},
        TextCase{"Utf16LittleEndian",
                 std::string("\xFF\xFE"
                             "x\0\xE9\0\xAC\x20=\xD8\x00\xDE\n\0",
                             14),
                 "x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n", ""},
        TextCase{"Utf16BigEndian", std::string("\xFE\xFF\0x\0\xE9\x20\xAC\xD8=\xDE\x00\0\n", 14),
                 "x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n", ""},
        // An unpaired surrogate and half a character left over, each U+FFFD.
        TextCase{"Utf16Broken",
                 std::string("\xFF\xFE"
                             "x\0\x00\xD8y\0z",
                             9),
                 "x\xEF\xBF\xBDy\xEF\xBF\xBD", ""},
        TextCase{"Utf16MarkOnly", "\xFF\xFE", "", ""},
        // A mark anywhere else: in the middle, with none at the start too.
        TextCase{"MarkInTheMiddle", "float x;\n\nfloat\xEF\xBB\xBFy;", "",
                 ":3" + std::string(kMiddleMark)},
        TextCase{"MarkAfterTheMark", "\xEF\xBB\xBF\n\xEF\xBB\xBF", "",
                 ":2" + std::string(kMiddleMark)},
        TextCase{"Utf16MarkInTheMiddle",
                 std::string("\xFF\xFE"
                             "x\0\n\0\xFF\xFE",
                             8),
                 "", ":2" + std::string(kMiddleMark)},
        TextCase{"Utf32", std::string("\xFF\xFE\0\0x\0\0\0", 8), "",
                 " is written in UTF-32, which the compiler cannot read: save it as UTF-8"}),
    CaseName<TextCase>);

// Each pass of the compiler is given the bytes that the first read, though
// the file changed between them, and counts its opens on its own.
TEST_F(StageSourcesTest, EveryPassIsGivenWhatTheFirstReadEachCountedApart) {
  ScratchFolder::Write("data/Quad.ps.hlsl", "#include \"Quad.ps.hlsl\"");
  ScratchFolder::Write("data/tint.hlsl", "first");
  StageSources sources("data/Quad.ps.hlsl");
  const char *parent = nullptr;
  ASSERT_FALSE(Opened(&sources, "data/Quad.ps.hlsl", nullptr, &parent).empty());
  EXPECT_EQ(Opened(&sources, "tint.hlsl"), "first");
  for (size_t open = 3; open <= kStageOpens; ++open)
    ASSERT_FALSE(Opened(&sources, "Quad.ps.hlsl", parent).empty()) << open;
  ScratchFolder::Write("data/tint.hlsl", "second, and longer");

  sources.BeginPass();
  EXPECT_FALSE(Opened(&sources, "data/Quad.ps.hlsl").empty());
  EXPECT_EQ(Opened(&sources, "tint.hlsl"), "first");
  for (size_t open = 3; open <= kStageOpens; ++open)
    ASSERT_FALSE(Opened(&sources, "Quad.ps.hlsl", parent).empty()) << open;
  EXPECT_EQ(sources.Refusal(), "");
  EXPECT_EQ(Opened(&sources, "Quad.ps.hlsl", parent), "");
}

// A file that quotes past a bound of the compiler's is refused as a file of
// the wrong kind is, unread by the compiler; so is each later open of it.
TEST_F(StageSourcesTest, AnIncludeThatTheCompilerWouldQuotePastABoundIsRefused) {
  ScratchFolder::Write("data/Quad.ps.hlsl", "#include \"x.hlsl\"");
  ScratchFolder::Write("data/x.hlsl", "\n\nfloat " + std::string(kWordBytes + 1, 'n') + ";");
  StageSources sources("data/Quad.ps.hlsl");

  ASSERT_FALSE(Opened(&sources, "data/Quad.ps.hlsl").empty());
  EXPECT_EQ(Opened(&sources, "x.hlsl"), "");
  sources.BeginPass();
  EXPECT_EQ(Opened(&sources, "x.hlsl"), "");

  const std::string refused =
      "data/x.hlsl:3: a word of " + std::to_string(kWordBytes + 1) + " bytes, more than";
  EXPECT_EQ(sources.Refusal().substr(0, refused.size()), refused);
}

// Bytes given stay until the compiler closes them, each apart, even of
// files that are empty; a close of what was never given does nothing.
TEST_F(StageSourcesTest, BytesStayUntilClosedEachApart) {
  ScratchFolder::Write("data/Quad.ps.hlsl", "source");
  ScratchFolder::Write("data/empty.hlsl", "");
  StageSources sources("data/Quad.ps.hlsl");
  size_t size = 0;
  const char *source = sources.Open("data/Quad.ps.hlsl", nullptr, &size);
  const char *first = sources.Open("empty.hlsl", nullptr, &size);
  const char *second = sources.Open("empty.hlsl", nullptr, &size);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);

  sources.Close(first);
  sources.Close("never given");
  EXPECT_EQ(std::string(source, 6), "source");
  sources.Close(second);
  sources.Close(source);
}

} // namespace
