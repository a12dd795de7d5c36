#include "material/sources/StageSources.h"
#include "tests/support/CaseName.h"
#include "tests/support/Promised.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using promised::kShaderSourceBytes;
using promised::kStageBytes;
using promised::kStageOpens;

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
  ScratchFolder::Write("data/x.hlsl", std::string(kShaderSourceBytes, ' '));
  StageSources sources("data/Quad.ps.hlsl");

  EXPECT_EQ(Opened(&sources, "x.hlsl").size(), kShaderSourceBytes);
  EXPECT_EQ(sources.Refusal(), "");
}

// What one stage reads in all, each open counted: its bound exactly, then
// one byte more.
TEST_F(StageSourcesTest, AStageReadsAtMostFourMiBInAll) {
  ScratchFolder::Write("data/Quad.ps.hlsl", std::string(kShaderSourceBytes - 1, ' '));
  ScratchFolder::Write("data/x.hlsl", std::string(kShaderSourceBytes, ' '));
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

// A UTF-8 byte order mark, which Notepad starts its files with, is no text
// of the shader: the compiler is given each file without it, the source
// and what it includes alike. Only at the start, and only whole.
TEST_F(StageSourcesTest, GivesEachFileWithoutItsByteOrderMark) {
  ScratchFolder::Write("data/Quad.ps.hlsl", "\xEF\xBB\xBF#include \"tint.hlsl\"");
  ScratchFolder::Write("data/tint.hlsl", "\xEF\xBB\xBF#define TINT 1\n\xEF\xBB\xBF");
  ScratchFolder::Write("data/cut.hlsl", "\xEF\xBB#define CUT 1");
  StageSources sources("data/Quad.ps.hlsl");

  EXPECT_EQ(Opened(&sources, "data/Quad.ps.hlsl"), "#include \"tint.hlsl\"");
  EXPECT_EQ(Opened(&sources, "tint.hlsl"), "#define TINT 1\n\xEF\xBB\xBF");
  EXPECT_EQ(Opened(&sources, "cut.hlsl"), "\xEF\xBB#define CUT 1");
}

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
  ScratchFolder::Write("data/x.hlsl", "\n\nfloat " + std::string(129, 'n') + ";");
  StageSources sources("data/Quad.ps.hlsl");

  ASSERT_FALSE(Opened(&sources, "data/Quad.ps.hlsl").empty());
  EXPECT_EQ(Opened(&sources, "x.hlsl"), "");
  sources.BeginPass();
  EXPECT_EQ(Opened(&sources, "x.hlsl"), "");

  EXPECT_EQ(sources.Refusal().substr(0, 45), "data/x.hlsl:3: a name of 129 bytes, more than");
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
