#include "material/sources/CompilerQuotes.h"
#include "tests/support/CaseName.h"
#include "tests/support/Repeat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The bounds as the README and docs/material.md promise them.
const size_t kPromisedName = 128;
const size_t kPromisedText = 256;
const size_t kPromisedPath = 384;
const size_t kPromisedDimensions = 8;

std::string Letters(char letter, size_t count) {
  return std::string(count, letter);
}

struct FileCase {
  const char *name;
  std::string bytes;
  // Where the refusal starts, or empty when the file is passed.
  std::string refused;
};

class LongQuoteInFileTest : public ::testing::TestWithParam<FileCase> {};

// Each kind that the compiler quotes, at its bound and one past it, and
// what it never quotes, however long.
TEST_P(LongQuoteInFileTest, RefusesWhatTheCompilerWouldQuotePastItsBound) {
  const std::string why = LongQuoteInFile("data/a.hlsl", GetParam().bytes);
  if (GetParam().refused.empty())
    EXPECT_EQ(why, "");
  else
    EXPECT_EQ(why.substr(0, GetParam().refused.size()), GetParam().refused) << why;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LongQuoteInFileTest,
    ::testing::Values(
        FileCase{"NameAtTheBound", "return " + Letters('n', kPromisedName) + ";", ""},
        FileCase{"NamePast", "float x;\nreturn " + Letters('n', kPromisedName + 1) + ";",
                 "data/a.hlsl:2: a name of 129 bytes, more than the 128 that a name may have: "
                 "\"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...\""},
        FileCase{"MacroNamePast", "#define " + Letters('m', kPromisedName + 1) + " 1",
                 "data/a.hlsl:1: a name of 129 bytes"},
        FileCase{"NameInAnIfPast", "#if 0\n" + Letters('n', kPromisedName + 1) + "\n#endif",
                 "data/a.hlsl:2: a name of 129"},
        // A name that starts after a number is a name of its own.
        FileCase{"NameAfterANumberPast", "1" + Letters('n', kPromisedName + 1),
                 "data/a.hlsl:1: a name of 129"},
        FileCase{"DirectiveAtTheBound", "#" + Letters(' ', 100) + Letters('d', 27), ""},
        FileCase{"DirectivePast", "#" + Letters(' ', 100) + Letters('d', 28),
                 "data/a.hlsl:1: a directive's name of 129 bytes, more than the 128 that it "
                 "may have: \"#       "},
        FileCase{"ErrorAtTheBound", "#error " + Letters('e', kPromisedText - 1), ""},
        FileCase{"ErrorPast", "x\n#error " + Letters('e', kPromisedText),
                 "data/a.hlsl:2: an #error text of 257 bytes, more than the 256 that an #error "
                 "may have: \"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee...\""},
        // Joined across a backslash, the #error is one text.
        FileCase{"ErrorJoinedPast",
                 "#error " + Letters('e', 200) + "\\\n" + Letters('e', kPromisedText - 200),
                 "data/a.hlsl:1: an #error text of 259"},
        FileCase{"IncludeAtTheBound", "#include \"" + Letters('i', kPromisedText) + "\"", ""},
        FileCase{"IncludePast", "#include \"" + Letters('i', kPromisedText + 1) + "\"",
                 "data/a.hlsl:1: an included file's name of 257 bytes, more than the 256 that "
                 "it may have: \"iiii"},
        FileCase{"IncludeOfBracketsPast", "#include <" + Letters('i', kPromisedText + 1) + ">",
                 "data/a.hlsl:1: an included file's name of 257"},
        // What the compiler never quotes.
        FileCase{"CommentLong", "// " + Letters('c', 5000) + "\n/* " + Letters('c', 5000) + " */",
                 ""},
        FileCase{"StringLong", "x = \"" + Letters('s', 5000) + "\";", ""},
        FileCase{"NumberLong", "x = 0." + Letters('5', 5000) + "f + 0x" + Letters('f', 5000) + ";",
                 ""},
        FileCase{"WarningTextLong", "#warning " + Letters('w', 5000), ""},
        FileCase{"PragmaLong", "#pragma " + Letters('p', 5000), ""},
        FileCase{"LineMarkerLong", "# 5 \"" + Letters('m', 5000) + "\"", ""},
        FileCase{"ExpressionLong", "x = " + Repeat("a + ", 2000) + "a;", ""},
        // A # that does not start a line is no directive, and a comment
        // before one leaves it at the start of its line.
        FileCase{"HashInsideALine", "x # " + Letters('n', kPromisedName + 1),
                 "data/a.hlsl:1: a name of 129"},
        FileCase{"DirectiveAfterAComment", "/* a */ #error " + Letters('e', kPromisedText),
                 "data/a.hlsl:1: an #error text of 257"},
        // Lines counted through comments, strings, splices and CR LF.
        FileCase{"LinesCounted",
                 "/*\n\n*/ \"a\nb\"\r\n// x \\\n y\nx \\\n" + Letters('n', kPromisedName + 1),
                 "data/a.hlsl:8: a name of 129"}),
    CaseName<FileCase>);

struct ExpandedCase {
  const char *name;
  std::string text;
  std::string refused;
};

class LongQuoteInExpandedTest : public ::testing::TestWithParam<ExpandedCase> {};

// What the preprocessor's macros and the file's typedefs build, which no
// line of the files spells out.
TEST_P(LongQuoteInExpandedTest, RefusesWhatTheMacrosAndTypedefsMakePastTheBound) {
  const std::string why = LongQuoteInExpanded("data/Quad.ps.hlsl", GetParam().text);
  if (GetParam().refused.empty())
    EXPECT_EQ(why, "");
  else
    EXPECT_EQ(why.substr(0, GetParam().refused.size()), GetParam().refused) << why;
}

std::string TypedefChain(size_t count) {
  std::string text = "typedef float T1[1];\n";
  for (size_t n = 2; n <= count; ++n)
    text += "typedef T" + std::to_string(n - 1) + " T" + std::to_string(n) + "[1];\n";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LongQuoteInExpandedTest,
    ::testing::Values(
        ExpandedCase{"PastedNameAtTheBound", "\nreturn " + Letters('p', kPromisedName) + " ;", ""},
        ExpandedCase{"PastedNamePast", "\nreturn " + Letters('p', kPromisedName + 1) + " ;",
                     "data/Quad.ps.hlsl, preprocessed, line 2: its macros make a name of 129 "
                     "bytes, more than the 128 that a name may have: \"pppp"},
        ExpandedCase{"MarkerAtTheBound", "# 5 \"" + Letters('m', kPromisedPath) + "\"\nx", ""},
        ExpandedCase{"MarkerPast", "x\n  # 5 \"" + Letters('m', kPromisedPath + 1) + "\"",
                     "data/Quad.ps.hlsl, preprocessed, line 2: a # line names a file of 385 "
                     "bytes, more than the 384 that a path may have: \"mmmm"},
        // A string on a line of its own is never quoted.
        ExpandedCase{"StringLong", "x = \"" + Letters('s', 5000) + "\" ;", ""},
        ExpandedCase{"ArrayAtTheBound", "float v" + Repeat("[1]", kPromisedDimensions) + ";", ""},
        ExpandedCase{"ArrayPast", "float v" + Repeat("[1] ", kPromisedDimensions + 1) + ";",
                     "data/Quad.ps.hlsl, preprocessed, line 1: a type of 9 array dimensions, its "
                     "typedefs' included, more than the 8 that a type may have"},
        ExpandedCase{"TypedefsAtTheBound", TypedefChain(kPromisedDimensions) + "T8 v;", ""},
        ExpandedCase{"TypedefsPast", TypedefChain(kPromisedDimensions + 1),
                     "data/Quad.ps.hlsl, preprocessed, line 9: a type of 9 array dimensions"},
        ExpandedCase{"TypedefAndDeclarationPast",
                     TypedefChain(kPromisedDimensions - 1) + "struct S { T7 field[2][2]; };",
                     "data/Quad.ps.hlsl, preprocessed, line 8: a type of 9 array dimensions"},
        ExpandedCase{"TypedefOfSeveralNames",
                     "typedef float A[2][2], B[2][2][2][2][2][2];\nA u[1][1];\nB v[1][1][1];",
                     "data/Quad.ps.hlsl, preprocessed, line 3: a type of 9"},
        // A struct's fields are its own: the struct is written by its name.
        ExpandedCase{"TypedefOfAStructAtTheBound",
                     "typedef struct { float a[2][2][2][2]; } S[2][2][2][2];\nS v[1][1][1][1];",
                     ""},
        ExpandedCase{"TypedefOfAStructPast",
                     "typedef struct { float a[2][2][2][2]; } S[2][2][2][2];\nS v[1][1][1][1][1];",
                     "data/Quad.ps.hlsl, preprocessed, line 2: a type of 9"},
        // An index inside an index is an array of its own; the statement
        // that names a typedef ends at its semicolon.
        ExpandedCase{"NestedIndexes", "x = a[b[1][1][1][1]][1][1][1][1];", ""},
        ExpandedCase{"TypedefNamedInAnotherStatement",
                     TypedefChain(4) + "T4 v;\nfloat w[1][1][1][1][1][1][1][1];", ""}),
    CaseName<ExpandedCase>);

TEST(ExpandedRefusalTest, NamesTheFirstOfWhatIsTooLong) {
  // Each refusal names the first of what is too long, as the file reads.
  const std::string text =
      "a\n" + Letters('b', kPromisedName + 1) + "\n" + Letters('c', kPromisedName + 2);
  EXPECT_EQ(LongQuoteInExpanded("s.hlsl", text).substr(0, 53),
            "s.hlsl, preprocessed, line 2: its macros make a name ");
}

struct PathCase {
  const char *name;
  std::string path;
  size_t bytes;
};

class QuotedPathBytesTest : public ::testing::TestWithParam<PathCase> {};

// As the narrow name goes through the code page and back: well-formed UTF-8
// as it is, every other byte as the three of U+FFFD.
TEST_P(QuotedPathBytesTest, CountsThePathAsTheCompilerCarriesIt) {
  EXPECT_EQ(QuotedPathBytes(GetParam().path), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Paths, QuotedPathBytesTest,
                         ::testing::Values(PathCase{"Ascii", "data/Quad.ps.hlsl", 17},
                                           PathCase{"TwoBytes", "data/Gr\xC3\xBCn.hlsl", 15},
                                           PathCase{"FourBytes", "\xF0\x9F\x98\x80", 4},
                                           PathCase{"ALoneContinuation",
                                                    "a\x80"
                                                    "b",
                                                    5},
                                           PathCase{"CutShort", "a\xE2\x82", 7},
                                           PathCase{"Overlong", "\xC0\xAF", 6},
                                           PathCase{"Surrogate", "\xED\xA0\x80", 9},
                                           PathCase{"PastU10FFFF", "\xF4\x90\x80\x80", 12}),
                         CaseName<PathCase>);

} // namespace
