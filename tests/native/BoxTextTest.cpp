#include "text/BoxText.h"
#include "support/CaseName.h"
#include "support/Repeat.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A font of round numbers: every character 10 pixels wide but W, 20; rows
// of 20. So a row holds 28 characters, and the text 21 rows. The cuts'
// counts take a row each, but that of the characters cut, which takes two.
int TenPixels(const char *character, size_t, void *) {
  return character[0] == 'W' ? 20 : 10;
}
const BoxFont kFont = {TenPixels, nullptr, 20};
const size_t kRow = 28;

struct FitCase {
  const char *name;
  std::string text;
  std::string expected;
};

class LayOutForABoxTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(LayOutForABoxTest, LaysTheTextOutAsTheBoxDoesAndCutsWhatDoesNotFit) {
  EXPECT_EQ(LayOutForABox(GetParam().text, kFont), GetParam().expected);
}

const std::string kListing = "q.ps.hlsl(3,12): error X3004: undeclared identifier\n"
                             "q.ps.hlsl(3,5): Grün: return value missing\n";
// Five words a row, which the box wraps: three rows, and a fourth. A cut
// keeps room for its dots on the row that it ends.
const std::string kFourRows = Repeat("word ", 22);

INSTANTIATE_TEST_SUITE_P(
    Texts, LayOutForABoxTest,
    ::testing::Values(FitCase{"AListingThatFitsStaysAsItCame", kListing, kListing},
                      // The box would widen for a run it cannot wrap: broken where a row
                      // is full.
                      FitCase{"ARunWiderThanARowIsBroken", Repeat("x", kRow + 12),
                              Repeat("x", kRow) + "\n" + Repeat("x", 12)},
                      FitCase{"ARunOfWideLettersIsBrokenSooner", Repeat("W", 20),
                              Repeat("W", 14) + "\n" + Repeat("W", 6)},
                      // A run that fits a row moves to the next whole, as the box moves
                      // it, and is not broken.
                      FitCase{"ARunThatFitsARowIsLeftToTheBox", "aaaa " + Repeat("b", kRow),
                              "aaaa " + Repeat("b", kRow)},
                      FitCase{"ALineOfThreeRowsIsWhole", Repeat("word ", 15), Repeat("word ", 15)},
                      // Past three rows: the first three, and how many characters were cut.
                      FitCase{"ALineOfFourRowsIsCutAfterThree", kFourRows,
                              Repeat("word ", 15) + "... (35 more characters)"},
                      // A run that the box moves to the last row, too wide to have the
                      // cut's dots after it: the count takes rows of its own (found by the
                      // fuzzer).
                      FitCase{"ACutAfterARunMovedToTheLastRowTakesRowsOfItsOwn",
                              Repeat("x", kRow) + " y " + Repeat("z", 27) + " tail",
                              Repeat("x", kRow) + " y " + Repeat("z", 26) +
                                  "\n... (6 more characters)"},
                      FitCase{"ALongPathKeepsItsStart", "data/" + Repeat("x", 5995) + ".hlsl",
                              "data/" + Repeat("x", 23) + "\n" + Repeat("x", kRow) + "\n" +
                                  Repeat("x", 25) + "... (5924 more characters)"},
                      // 21 rows: 20 lines, and one to count the rest.
                      FitCase{"ManyLinesKeepTheFirstAndAreCounted", Repeat("line\n", 3000) + "last",
                              Repeat("line\n", 20) + "... (2981 more lines)"},
                      FitCase{"TheLastLineMayTakeTheLastRow", Repeat("line\n", 20) + "last",
                              Repeat("line\n", 20) + "last"},
                      FitCase{"OneLineTooManyIsSaidSo", Repeat("line\n", 21) + "last",
                              Repeat("line\n", 20) + "... (2 more lines)"},
                      // Lines that take rows each: counted by their rows.
                      FitCase{"TallLinesAreCountedByTheirRows", Repeat(kFourRows + "\n", 5),
                              Repeat(Repeat("word ", 15) + "... (35 more characters)\n", 4) +
                                  "... (2 more lines)"},
                      // The box breaks lines at a carriage return too, alone or before a
                      // line feed: each is one line here, written as a line feed.
                      FitCase{"EachKindOfLineBreakIsOne", "a\r\nb\rc\nd\n\re", "a\nb\nc\nd\n\ne"},
                      FitCase{"CarriageReturnsBreakLinesAsTheBoxDoes", Repeat("\r", 118),
                              Repeat("\n", 20) + "... (99 more lines)"},
                      // Drawn as nothing or as boxes of their own width: shown as Lua
                      // writes them, each as wide as it is written, and a tab as a blank.
                      FitCase{"ControlCharactersAreShownAsTheirCodes",
                              "bell\a esc\x1b del\x7f\tnul", "bell\\7 esc\\27 del\\127 nul"},
                      FitCase{"ControlCharactersAreAsWideAsTheirCodes", Repeat("\f", 10),
                              Repeat("\\12", 9) + "\n\\12"},
                      // Counted and cut by characters, never inside one.
                      FitCase{"UTF8IsLaidOutByCharacters", Repeat("\xC3\xBC", 30),
                              Repeat("\xC3\xBC", kRow) + "\n" + Repeat("\xC3\xBC", 2)},
                      // Bytes that are no character each show as one in the box.
                      FitCase{"BytesThatAreNoCharacterAreOneEach", Repeat("\x80", 30),
                              Repeat("\x80", kRow) + "\n" + Repeat("\x80", 2)}),
    CaseName<FitCase>);

// A font of letters of several widths, as real fonts have: i 4 pixels, W
// 20, every other character 10. A run ends on a row's edge only by the
// width of its last letter.
int SeveralWidths(const char *character, size_t length, void *) {
  if (length > 1)
    return 10;
  return character[0] == 'W' ? 20 : character[0] == 'i' ? 4 : 10;
}
const BoxFont kSeveralWidths = {SeveralWidths, nullptr, 20};

class RunAtTheEdgeTest : public ::testing::TestWithParam<FitCase> {};

// A run after a blank that the box moves to the next row whole: only when
// its last letter fits there too, else it is broken where the row is full.
TEST_P(RunAtTheEdgeTest, MovesARunWholeOnlyWhenItsLastLetterFits) {
  EXPECT_EQ(LayOutForABox(GetParam().text, kSeveralWidths), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RunAtTheEdgeTest,
    ::testing::Values(
        // "i " is 14 pixels; 26 x and a W, 280: the row's width, moved whole.
        FitCase{"EndingWithTheWidestLetterAtTheEdge", "i " + Repeat("x", 26) + "W",
                "i " + Repeat("x", 26) + "W"},
        // 26 x, an i and a W, 284: one letter past, broken before the W.
        FitCase{"OneLetterPastTheEdge", "i " + Repeat("x", 26) + "iW",
                "i " + Repeat("x", 26) + "i\nW"},
        FitCase{"NarrowLettersFillTheRowFurther", "W " + Repeat("i", 70), "W " + Repeat("i", 70)},
        FitCase{"OneNarrowLetterPast", "W " + Repeat("i", 71), "W " + Repeat("i", 70) + "\ni"}),
    CaseName<FitCase>);

struct CutCase {
  const char *name;
  std::string letter; // of two, three and four bytes
};

class CutByCharactersTest : public ::testing::TestWithParam<CutCase> {};

// A line of letters of many bytes, long enough to be cut: what is shown and
// what the count says come to the line's letters, counted as letters, and
// no letter is cut in two.
TEST_P(CutByCharactersTest, CountsWhatIsCutInLetters) {
  const std::string &letter = GetParam().letter;
  const size_t letters = 500;
  const std::string fitted = LayOutForABox(Repeat(letter, letters), kSeveralWidths);
  const size_t cut = fitted.find("... (");
  ASSERT_NE(cut, std::string::npos) << fitted;
  const std::string shown = fitted.substr(0, cut);
  size_t shownLetters = 0;
  for (size_t at = shown.find(letter); at != std::string::npos; at = shown.find(letter, at + 1))
    ++shownLetters;
  std::string left;
  for (char c : shown)
    if (c != '\n')
      left += c;
  EXPECT_EQ(left, Repeat(letter, shownLetters)) << "a letter cut in two: " << fitted;
  EXPECT_EQ(fitted.substr(cut),
            "... (" + std::to_string(letters - shownLetters) + " more characters)");
  EXPECT_GT(shownLetters, 0u);
}

INSTANTIATE_TEST_SUITE_P(Letters, CutByCharactersTest,
                         ::testing::Values(CutCase{"TwoBytes", "\xC3\xBC"},
                                           CutCase{"ThreeBytes", "\xE2\x82\xAC"},
                                           CutCase{"FourBytes", "\xF0\x9F\x98\x80"}),
                         CaseName<CutCase>);

// However the font measures, no row is wider than the box may wrap, and the
// rows together fit: checked by laying the fitted text out again.
TEST(LayOutForABoxFontsTest, AFontThatCannotBeMeasuredIsTakenAtItsWidestLetters) {
  const BoxFont widest = WidestLetters();
  const std::string fitted = LayOutForABox(Repeat("every word here ", 200), widest);
  const size_t perRow = kBoxRowWidth / widest.width("W", 1, nullptr);
  size_t rows = 0;
  for (size_t start = 0; start <= fitted.size();) {
    size_t end = fitted.find('\n', start);
    if (end == std::string::npos)
      end = fitted.size();
    rows += (end - start + perRow - 1) / perRow;
    start = end + 1;
  }
  EXPECT_LE(rows * widest.rowHeight, static_cast<size_t>(kBoxTextHeight)) << fitted;
  EXPECT_NE(fitted.find("more characters"), std::string::npos) << fitted;
}

// Every kind of byte sequence by how the box counts it. A well-formed
// character is one, at each end of each range that UTF-8 allows; every byte
// of a sequence that is no character is one of its own.
struct Utf8Case {
  const char *name;
  std::string piece;
  size_t counted; // characters the piece counts for
};

class Utf8LengthTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8LengthTest, ReadsWellFormedCharactersWholeAndAnyOtherByteAlone) {
  const std::string &piece = GetParam().piece;
  size_t characters = 0;
  for (size_t at = 0; at < piece.size(); at += Utf8CharacterLength(piece, at))
    ++characters;
  EXPECT_EQ(characters, GetParam().counted);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8LengthTest,
    ::testing::Values(Utf8Case{"TheFirstTwoByteCharacter", "\xC2\x80", 1},
                      Utf8Case{"TheLastTwoByteCharacter", "\xDF\xBF", 1},
                      Utf8Case{"OverlongTwoBytesC0", "\xC0\x80", 2},
                      Utf8Case{"OverlongTwoBytesC1", "\xC1\xBF", 2},
                      Utf8Case{"TheFirstThreeByteCharacter", "\xE0\xA0\x80", 1},
                      Utf8Case{"OverlongThreeBytes", "\xE0\x9F\xBF", 3},
                      Utf8Case{"TheLastBeforeTheSurrogates", "\xED\x9F\xBF", 1},
                      Utf8Case{"TheFirstSurrogate", "\xED\xA0\x80", 3},
                      Utf8Case{"TheLastSurrogate", "\xED\xBF\xBF", 3},
                      Utf8Case{"TheFirstAfterTheSurrogates", "\xEE\x80\x80", 1},
                      Utf8Case{"TheFirstFourByteCharacter", "\xF0\x90\x80\x80", 1},
                      Utf8Case{"OverlongFourBytes", "\xF0\x8F\xBF\xBF", 4},
                      Utf8Case{"TheLastCharacterU10FFFF", "\xF4\x8F\xBF\xBF", 1},
                      Utf8Case{"PastU10FFFF", "\xF4\x90\x80\x80", 4},
                      Utf8Case{"ALeadByteF5", "\xF5\x80\x80\x80", 4},
                      Utf8Case{"AFiveByteForm", "\xF8\x88\x80\x80\x80", 5},
                      Utf8Case{"FF", "\xFF", 1},
                      Utf8Case{"AThreeByteSequenceCutShort", "\xE2\x82x", 3},
                      Utf8Case{"AFourByteSequenceCutShort", "\xF0\x9F\x98x", 4},
                      Utf8Case{"ASequenceCutShortByTheEnd", "\xE2\x82", 2},
                      Utf8Case{"AStrayContinuationByte", "\xBFx", 2}),
    CaseName<Utf8Case>);

} // namespace
