#include "sources/CompilerQuotes.h"
#include "support/CaseName.h"
#include "support/Promised.h"
#include "support/Repeat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using promised::kArrayDimensions;
using promised::kLineBytes;
using promised::kWordBytes;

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

std::string WordPast(const std::string &where, char letter) {
  return where + ": a word of " + N(kWordBytes + 1) + " bytes, more than the " + N(kWordBytes) +
         " that a word may have: \"" + Letters(letter, 32) + "...\"";
}

std::string LinePast(const std::string &where, size_t length) {
  return where + ": a line of " + N(length) + " bytes, more than the " + N(kLineBytes) +
         " that a line may have: \"";
}

// A line of blanks and short words, `length` bytes long.
std::string LineOf(const std::string &start, size_t length) {
  std::string line = start;
  while (line.size() < length)
    line += line.size() % 8 == 7 ? ' ' : 'w';
  return line;
}

class LongQuoteInFileTest : public ::testing::TestWithParam<QuoteCase> {};

// A word and a line at the bound and one past it, wherever they stand:
// the bounds do not depend on how the compiler would read the text.
TEST_P(LongQuoteInFileTest, RefusesAWordOrALinePastItsBoundWhereverItStands) {
  ExpectRefusal(LongQuoteInFile("data/a.hlsl", GetParam().text), GetParam().refused);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LongQuoteInFileTest,
    ::testing::Values(
        QuoteCase{"WordAtTheBound", "return " + Letters('n', kWordBytes) + ";", ""},
        QuoteCase{"WordPast", "float x;\nreturn " + Letters('n', kWordBytes + 1) + ";",
                  WordPast("data/a.hlsl:2", 'n')},
        // Digits, underscores and dollar signs are part of a word.
        QuoteCase{"NumberPast", "x = 0." + Letters('5', kWordBytes + 1) + ";",
                  WordPast("data/a.hlsl:1", '5')},
        QuoteCase{"OfEveryKindPast", Repeat("a1_$", kWordBytes / 4) + "b",
                  "data/a.hlsl:1: a word of " + N(kWordBytes + 1) + " bytes"},
        // Where the compiler would never read a word, it is bounded all
        // the same: a comment, a string, a directive's text, a stray byte
        // before an include's name.
        QuoteCase{"InACommentPast", "// " + Letters('c', kWordBytes + 1),
                  WordPast("data/a.hlsl:1", 'c')},
        QuoteCase{"InABlockCommentPast", "/*\n" + Letters('c', kWordBytes + 1) + "\n*/",
                  WordPast("data/a.hlsl:2", 'c')},
        QuoteCase{"InAStringPast", "x = \"" + Letters('s', kWordBytes + 1) + "\";",
                  WordPast("data/a.hlsl:1", 's')},
        QuoteCase{"AfterAStrayBytePast", "#include !\"" + Letters('i', kWordBytes + 1) + "\"",
                  WordPast("data/a.hlsl:1", 'i')},
        // A string that ends in a backslash does not hide the next line.
        QuoteCase{"AfterAStringsBackslashPast", "x = \"a\\\n#" + Letters('d', kWordBytes + 1),
                  WordPast("data/a.hlsl:2", 'd')},
        // A backslash that ends a line joins the word to the next line's,
        // with blanks after it too, and so does its trigraph.
        QuoteCase{"JoinedAtTheBound", Letters('j', 64) + "\\\n" + Letters('j', kWordBytes - 64),
                  ""},
        QuoteCase{"JoinedPast", Letters('j', 64) + "\\ \t\r\n" + Letters('j', kWordBytes - 63),
                  WordPast("data/a.hlsl:1", 'j')},
        QuoteCase{"JoinedByATrigraphPast",
                  Letters('j', 64) +
                      "?"
                      "?/\n" +
                      Letters('j', 65),
                  WordPast("data/a.hlsl:1", 'j')},
        QuoteCase{"LineAtTheBound", LineOf("#error ", kLineBytes), ""},
        QuoteCase{"LinePast", "x\n" + LineOf("#error ", kLineBytes + 1),
                  LinePast("data/a.hlsl:2", kLineBytes + 1) +
                      LineOf("#error ", kLineBytes + 1).substr(0, 32) + "...\""},
        QuoteCase{"IncludeNamePast", LineOf("#include \"", kLineBytes) + "\"",
                  LinePast("data/a.hlsl:1", kLineBytes + 1)},
        QuoteCase{"CommentLinePast", LineOf("// ", kLineBytes + 1),
                  LinePast("data/a.hlsl:1", kLineBytes + 1)},
        // A line feed after a carriage return ends a line; the return is
        // part of it.
        QuoteCase{"LineWithItsReturnPast", LineOf("x", kLineBytes) + "\r\ny",
                  LinePast("data/a.hlsl:1", kLineBytes + 1)},
        // Lines that backslashes join count as one, whatever comes before
        // the backslash: a string, a comment, a blank.
        QuoteCase{"JoinedLinesAtTheBound",
                  LineOf("#error \"", 200) + "\\\n" + LineOf("// ", kLineBytes - 202), ""},
        QuoteCase{"JoinedLinesPast",
                  "x\n" + LineOf("#error \"", 200) + "\\\n" + LineOf("// ", 100) + " \\\n" +
                      LineOf("x", kLineBytes - 304),
                  "data/a.hlsl:2: a line of " + N(kLineBytes + 1) +
                      " bytes (with the 2 after it that backslashes join to it), more than the " +
                      N(kLineBytes) + " that a line may have: \"#error"},
        // Counted through comments, strings, splices and CR LF.
        QuoteCase{"LinesCounted",
                  "/*\n\n*/ \"a\nb\"\r\n// x \\\n y\nx \\\n" + Letters('n', kWordBytes + 1),
                  WordPast("data/a.hlsl:8", 'n')},
        QuoteCase{"ManyShortLines", Repeat(LineOf("x", kLineBytes) + "\n", 1000), ""}),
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
        QuoteCase{"PastedWordAtTheBound", "\nreturn " + Letters('p', kWordBytes) + " ;", ""},
        QuoteCase{"PastedWordPast", "\nreturn " + Letters('p', kWordBytes + 1) + " ;",
                  "data/Quad.ps.hlsl, preprocessed, line 2: its macros make a word of " +
                      N(kWordBytes + 1) + " bytes, more than the " + N(kWordBytes) +
                      " that a word may have: \"pppp"},
        // A line that the lexer would read as a comment hides nothing.
        QuoteCase{"AfterACommentsBackslashPast",
                  "// \\\nreturn " + Letters('p', kWordBytes + 1) + " ;",
                  "data/Quad.ps.hlsl, preprocessed, line 2: its macros make a word of " +
                      N(kWordBytes + 1)},
        QuoteCase{"MarkerAtTheBound", LineOf("# 5 \"", kLineBytes - 1) + "\"\nx", ""},
        QuoteCase{"MarkerPast", "x\n" + LineOf("  # 5 \"", kLineBytes) + "\"",
                  "data/Quad.ps.hlsl, preprocessed, line 2: a line of " + N(kLineBytes + 1) +
                      " bytes that holds a #, more than the " + N(kLineBytes) +
                      " that a line may have: \"  # 5"},
        // A long line without a # renames no file, and its words are bounded.
        QuoteCase{"LineWithoutAHashLong", LineOf("x = ", 5000) + ";", ""},
        QuoteCase{"ArrayAtTheBound", "float v" + Repeat("[1]", kArrayDimensions) + ";", ""},
        QuoteCase{"ArrayPast", "float v" + Repeat("[1] ", kArrayDimensions + 1) + ";",
                  "data/Quad.ps.hlsl, preprocessed, line 1: a type of " + N(kArrayDimensions + 1) +
                      " array dimensions, its typedefs' included, "
                      "more than the " +
                      N(kArrayDimensions) + " that a type may have"},
        // Brackets in what the lexer would skip count too.
        QuoteCase{"ArrayInACommentPast", "// v" + Repeat("[1]", kArrayDimensions + 1),
                  "data/Quad.ps.hlsl, preprocessed, line 1: a type of " + N(kArrayDimensions + 1)},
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
      "a\n" + Letters('b', kWordBytes + 1) + "\n" + Letters('c', kWordBytes + 2);
  EXPECT_EQ(LongQuoteInExpanded("s.hlsl", text).substr(0, 53),
            "s.hlsl, preprocessed, line 2: its macros make a word ");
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
