#include "material/sources/CompilerQuotes.h"
#include "tests/support/CaseName.h"
#include "tests/support/Promised.h"
#include "tests/support/Repeat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using promised::kArrayDimensions;
using promised::kErrorTextBytes;
using promised::kIncludeNameBytes;
using promised::kLineMarkerFileBytes;
using promised::kNameBytes;

std::string Letters(char letter, size_t count) {
  return std::string(count, letter);
}

std::string N(size_t count) {
  return std::to_string(count);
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
        FileCase{"NameAtTheBound", "return " + Letters('n', kNameBytes) + ";", ""},
        FileCase{"NamePast", "float x;\nreturn " + Letters('n', kNameBytes + 1) + ";",
                 "data/a.hlsl:2: a name of " + N(kNameBytes + 1) + " bytes, more than the " +
                     N(kNameBytes) + " that a name may have: \"" + Letters('n', 32) + "...\""},
        FileCase{"MacroNamePast", "#define " + Letters('m', kNameBytes + 1) + " 1",
                 "data/a.hlsl:1: a name of " + N(kNameBytes + 1) + " bytes"},
        FileCase{"NameInAnIfPast", "#if 0\n" + Letters('n', kNameBytes + 1) + "\n#endif",
                 "data/a.hlsl:2: a name of " + N(kNameBytes + 1)},
        // A name that starts after a number is a name of its own.
        FileCase{"NameAfterANumberPast", "1" + Letters('n', kNameBytes + 1),
                 "data/a.hlsl:1: a name of " + N(kNameBytes + 1)},
        // The #, 100 blanks and the name's letters.
        FileCase{"DirectiveAtTheBound", "#" + Letters(' ', 100) + Letters('d', kNameBytes - 101),
                 ""},
        FileCase{"DirectivePast", "#" + Letters(' ', 100) + Letters('d', kNameBytes - 100),
                 "data/a.hlsl:1: a directive's name of " + N(kNameBytes + 1) +
                     " bytes, more than the " + N(kNameBytes) + " that it may have: \"#       "},
        FileCase{"ErrorAtTheBound", "#error " + Letters('e', kErrorTextBytes - 1), ""},
        // The text counts the blank before it.
        FileCase{"ErrorPast", "x\n#error " + Letters('e', kErrorTextBytes),
                 "data/a.hlsl:2: an #error text of " + N(kErrorTextBytes + 1) +
                     " bytes, more than the " + N(kErrorTextBytes) +
                     " that an #error may have: \"" + Letters('e', 32) + "...\""},
        // Joined across a backslash, the #error is one text, the backslash
        // and the line's end in it.
        FileCase{"ErrorJoinedPast",
                 "#error " + Letters('e', 200) + "\\\n" + Letters('e', kErrorTextBytes - 200),
                 "data/a.hlsl:1: an #error text of " + N(kErrorTextBytes + 3)},
        FileCase{"IncludeAtTheBound", "#include \"" + Letters('i', kIncludeNameBytes) + "\"", ""},
        FileCase{"IncludePast", "#include \"" + Letters('i', kIncludeNameBytes + 1) + "\"",
                 "data/a.hlsl:1: an included file's name of " + N(kIncludeNameBytes + 1) +
                     " bytes, more than the " + N(kIncludeNameBytes) + " that it may have: \"iiii"},
        FileCase{"IncludeOfBracketsPast", "#include <" + Letters('i', kIncludeNameBytes + 1) + ">",
                 "data/a.hlsl:1: an included file's name of " + N(kIncludeNameBytes + 1)},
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
        FileCase{"HashInsideALine", "x # " + Letters('n', kNameBytes + 1),
                 "data/a.hlsl:1: a name of " + N(kNameBytes + 1)},
        FileCase{"DirectiveAfterAComment", "/* a */ #error " + Letters('e', kErrorTextBytes),
                 "data/a.hlsl:1: an #error text of " + N(kErrorTextBytes + 1)},
        // Lines counted through comments, strings, splices and CR LF.
        FileCase{"LinesCounted",
                 "/*\n\n*/ \"a\nb\"\r\n// x \\\n y\nx \\\n" + Letters('n', kNameBytes + 1),
                 "data/a.hlsl:8: a name of " + N(kNameBytes + 1)}),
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
        ExpandedCase{"PastedNameAtTheBound", "\nreturn " + Letters('p', kNameBytes) + " ;", ""},
        ExpandedCase{"PastedNamePast", "\nreturn " + Letters('p', kNameBytes + 1) + " ;",
                     "data/Quad.ps.hlsl, preprocessed, line 2: its macros make a name of " +
                         N(kNameBytes + 1) + " bytes, more than the " + N(kNameBytes) +
                         " that a name may have: \"pppp"},
        ExpandedCase{"MarkerAtTheBound", "# 5 \"" + Letters('m', kLineMarkerFileBytes) + "\"\nx",
                     ""},
        ExpandedCase{"MarkerPast", "x\n  # 5 \"" + Letters('m', kLineMarkerFileBytes + 1) + "\"",
                     "data/Quad.ps.hlsl, preprocessed, line 2: a # line names a file of " +
                         N(kLineMarkerFileBytes + 1) + " bytes, more than the " +
                         N(kLineMarkerFileBytes) + " that a path may have: \"mmmm"},
        // A string on a line of its own is never quoted.
        ExpandedCase{"StringLong", "x = \"" + Letters('s', 5000) + "\" ;", ""},
        ExpandedCase{"ArrayAtTheBound", "float v" + Repeat("[1]", kArrayDimensions) + ";", ""},
        ExpandedCase{"ArrayPast", "float v" + Repeat("[1] ", kArrayDimensions + 1) + ";",
                     "data/Quad.ps.hlsl, preprocessed, line 1: a type of " +
                         N(kArrayDimensions + 1) +
                         " array dimensions, its typedefs' included, "
                         "more than the " +
                         N(kArrayDimensions) + " that a type may have"},
        // A chain of typedefs of one dimension each, one to a line.
        ExpandedCase{"TypedefsAtTheBound",
                     TypedefChain(kArrayDimensions) + "T" + N(kArrayDimensions) + " v;", ""},
        ExpandedCase{"TypedefsPast", TypedefChain(kArrayDimensions + 1),
                     "data/Quad.ps.hlsl, preprocessed, line " + N(kArrayDimensions + 1) +
                         ": a type of " + N(kArrayDimensions + 1) + " array dimensions"},
        ExpandedCase{"TypedefAndDeclarationPast",
                     TypedefChain(kArrayDimensions - 1) + "struct S { T" + N(kArrayDimensions - 1) +
                         " field[2][2]; };",
                     "data/Quad.ps.hlsl, preprocessed, line " + N(kArrayDimensions) +
                         ": a type of " + N(kArrayDimensions + 1) + " array dimensions"},
        ExpandedCase{"TypedefOfSeveralNames",
                     "typedef float A[2][2], B[2][2][2][2][2][2];\nA u[1][1];\nB v[1][1][1];",
                     "data/Quad.ps.hlsl, preprocessed, line 3: a type of 9"},
        // The rows below are written out for a bound of 8 (static_assert
        // below the table).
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
static_assert(kArrayDimensions == 8, "the last rows of LongQuoteInExpandedTest are written out "
                                     "for a bound of 8 array dimensions");

TEST(ExpandedRefusalTest, NamesTheFirstOfWhatIsTooLong) {
  // Each refusal names the first of what is too long, as the file reads.
  const std::string text =
      "a\n" + Letters('b', kNameBytes + 1) + "\n" + Letters('c', kNameBytes + 2);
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
