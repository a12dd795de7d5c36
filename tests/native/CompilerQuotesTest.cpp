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

// A text and where the refusal of it starts, or empty when it is passed.
struct QuoteCase {
  const char *name;
  std::string text;
  std::string refused;
};

void ExpectRefusal(const std::string &why, const std::string &refused) {
  if (refused.empty())
    EXPECT_EQ(why, "");
  else
    EXPECT_EQ(why.substr(0, refused.size()), refused) << why;
}

class LongQuoteInFileTest : public ::testing::TestWithParam<QuoteCase> {};

// Each kind that the compiler quotes, at its bound and one past it, and
// what it never quotes, however long.
TEST_P(LongQuoteInFileTest, RefusesWhatTheCompilerWouldQuotePastItsBound) {
  ExpectRefusal(LongQuoteInFile("data/a.hlsl", GetParam().text), GetParam().refused);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LongQuoteInFileTest,
    ::testing::Values(
        QuoteCase{"NameAtTheBound", "return " + Letters('n', kNameBytes) + ";", ""},
        QuoteCase{"NamePast", "float x;\nreturn " + Letters('n', kNameBytes + 1) + ";",
                  "data/a.hlsl:2: a name of " + N(kNameBytes + 1) + " bytes, more than the " +
                      N(kNameBytes) + " that a name may have: \"" + Letters('n', 32) + "...\""},
        QuoteCase{"MacroNamePast", "#define " + Letters('m', kNameBytes + 1) + " 1",
                  "data/a.hlsl:1: a name of " + N(kNameBytes + 1) + " bytes"},
        QuoteCase{"NameInAnIfPast", "#if 0\n" + Letters('n', kNameBytes + 1) + "\n#endif",
                  "data/a.hlsl:2: a name of " + N(kNameBytes + 1)},
        // A name that starts after a number is a name of its own.
        QuoteCase{"NameAfterANumberPast", "1" + Letters('n', kNameBytes + 1),
                  "data/a.hlsl:1: a name of " + N(kNameBytes + 1)},
        // The #, 100 blanks and the name's letters.
        QuoteCase{"DirectiveAtTheBound", "#" + Letters(' ', 100) + Letters('d', kNameBytes - 101),
                  ""},
        QuoteCase{"DirectivePast", "#" + Letters(' ', 100) + Letters('d', kNameBytes - 100),
                  "data/a.hlsl:1: a directive's name of " + N(kNameBytes + 1) +
                      " bytes, more than the " + N(kNameBytes) + " that it may have: \"#       "},
        QuoteCase{"ErrorAtTheBound", "#error " + Letters('e', kErrorTextBytes - 1), ""},
        // The text counts the blank before it.
        QuoteCase{"ErrorPast", "x\n#error " + Letters('e', kErrorTextBytes),
                  "data/a.hlsl:2: an #error text of " + N(kErrorTextBytes + 1) +
                      " bytes, more than the " + N(kErrorTextBytes) +
                      " that an #error may have: \"" + Letters('e', 32) + "...\""},
        // Joined across a backslash, the #error is one text, the backslash
        // and the line's end in it.
        QuoteCase{"ErrorJoinedPast",
                  "#error " + Letters('e', 200) + "\\\n" + Letters('e', kErrorTextBytes - 200),
                  "data/a.hlsl:1: an #error text of " + N(kErrorTextBytes + 3)},
        QuoteCase{"IncludeAtTheBound", "#include \"" + Letters('i', kIncludeNameBytes) + "\"", ""},
        QuoteCase{"IncludePast", "#include \"" + Letters('i', kIncludeNameBytes + 1) + "\"",
                  "data/a.hlsl:1: an included file's name of " + N(kIncludeNameBytes + 1) +
                      " bytes, more than the " + N(kIncludeNameBytes) +
                      " that it may have: \"iiii"},
        QuoteCase{"IncludeOfBracketsPast", "#include <" + Letters('i', kIncludeNameBytes + 1) + ">",
                  "data/a.hlsl:1: an included file's name of " + N(kIncludeNameBytes + 1)},
        // What the compiler never quotes.
        QuoteCase{"CommentLong", "// " + Letters('c', 5000) + "\n/* " + Letters('c', 5000) + " */",
                  ""},
        QuoteCase{"StringLong", "x = \"" + Letters('s', 5000) + "\";", ""},
        QuoteCase{"NumberLong", "x = 0." + Letters('5', 5000) + "f + 0x" + Letters('f', 5000) + ";",
                  ""},
        QuoteCase{"WarningTextLong", "#warning " + Letters('w', 5000), ""},
        QuoteCase{"PragmaLong", "#pragma " + Letters('p', 5000), ""},
        QuoteCase{"LineMarkerLong", "# 5 \"" + Letters('m', 5000) + "\"", ""},
        QuoteCase{"ExpressionLong", "x = " + Repeat("a + ", 2000) + "a;", ""},
        // A # that does not start a line is no directive, and a comment
        // before one leaves it at the start of its line.
        QuoteCase{"HashInsideALine", "x # " + Letters('n', kNameBytes + 1),
                  "data/a.hlsl:1: a name of " + N(kNameBytes + 1)},
        QuoteCase{"DirectiveAfterAComment", "/* a */ #error " + Letters('e', kErrorTextBytes),
                  "data/a.hlsl:1: an #error text of " + N(kErrorTextBytes + 1)},
        // Lines counted through comments, strings, splices and CR LF.
        QuoteCase{"LinesCounted",
                  "/*\n\n*/ \"a\nb\"\r\n// x \\\n y\nx \\\n" + Letters('n', kNameBytes + 1),
                  "data/a.hlsl:8: a name of " + N(kNameBytes + 1)}),
    CaseName<QuoteCase>);

class LongQuoteInExpandedTest : public ::testing::TestWithParam<QuoteCase> {};

// What the preprocessor's macros and the file's typedefs build, which no
// line of the files spells out.
TEST_P(LongQuoteInExpandedTest, RefusesWhatTheMacrosAndTypedefsMakePastTheBound) {
  ExpectRefusal(LongQuoteInExpanded("data/Quad.ps.hlsl", GetParam().text), GetParam().refused);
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
        QuoteCase{"PastedNameAtTheBound", "\nreturn " + Letters('p', kNameBytes) + " ;", ""},
        QuoteCase{"PastedNamePast", "\nreturn " + Letters('p', kNameBytes + 1) + " ;",
                  "data/Quad.ps.hlsl, preprocessed, line 2: its macros make a name of " +
                      N(kNameBytes + 1) + " bytes, more than the " + N(kNameBytes) +
                      " that a name may have: \"pppp"},
        QuoteCase{"MarkerAtTheBound", "# 5 \"" + Letters('m', kLineMarkerFileBytes) + "\"\nx", ""},
        QuoteCase{"MarkerPast", "x\n  # 5 \"" + Letters('m', kLineMarkerFileBytes + 1) + "\"",
                  "data/Quad.ps.hlsl, preprocessed, line 2: a # line names a file of " +
                      N(kLineMarkerFileBytes + 1) + " bytes, more than the " +
                      N(kLineMarkerFileBytes) + " that a path may have: \"mmmm"},
        // A string on a line of its own is never quoted.
        QuoteCase{"StringLong", "x = \"" + Letters('s', 5000) + "\" ;", ""},
        QuoteCase{"ArrayAtTheBound", "float v" + Repeat("[1]", kArrayDimensions) + ";", ""},
        QuoteCase{"ArrayPast", "float v" + Repeat("[1] ", kArrayDimensions + 1) + ";",
                  "data/Quad.ps.hlsl, preprocessed, line 1: a type of " + N(kArrayDimensions + 1) +
                      " array dimensions, its typedefs' included, "
                      "more than the " +
                      N(kArrayDimensions) + " that a type may have"},
        // A chain of typedefs of one dimension each, one to a line.
        QuoteCase{"TypedefsAtTheBound",
                  TypedefChain(kArrayDimensions) + "T" + N(kArrayDimensions) + " v;", ""},
        QuoteCase{"TypedefsPast", TypedefChain(kArrayDimensions + 1),
                  "data/Quad.ps.hlsl, preprocessed, line " + N(kArrayDimensions + 1) +
                      ": a type of " + N(kArrayDimensions + 1) + " array dimensions"},
        QuoteCase{"TypedefAndDeclarationPast",
                  TypedefChain(kArrayDimensions - 1) + "struct S { T" + N(kArrayDimensions - 1) +
                      " field[2][2]; };",
                  "data/Quad.ps.hlsl, preprocessed, line " + N(kArrayDimensions) + ": a type of " +
                      N(kArrayDimensions + 1) + " array dimensions"},
        QuoteCase{"TypedefOfSeveralNames",
                  "typedef float A[2][2], B[2][2][2][2][2][2];\nA u[1][1];\nB v[1][1][1];",
                  "data/Quad.ps.hlsl, preprocessed, line 3: a type of 9"},
        // The rows below are written out for a bound of 8 (static_assert
        // below the table).
        // A struct's fields are its own: the struct is written by its name.
        QuoteCase{"TypedefOfAStructAtTheBound",
                  "typedef struct { float a[2][2][2][2]; } S[2][2][2][2];\nS v[1][1][1][1];", ""},
        QuoteCase{"TypedefOfAStructPast",
                  "typedef struct { float a[2][2][2][2]; } S[2][2][2][2];\nS v[1][1][1][1][1];",
                  "data/Quad.ps.hlsl, preprocessed, line 2: a type of 9"},
        // An index inside an index is an array of its own; the statement
        // that names a typedef ends at its semicolon.
        QuoteCase{"NestedIndexes", "x = a[b[1][1][1][1]][1][1][1][1];", ""},
        QuoteCase{"TypedefNamedInAnotherStatement",
                  TypedefChain(4) + "T4 v;\nfloat w[1][1][1][1][1][1][1][1];", ""}),
    CaseName<QuoteCase>);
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
