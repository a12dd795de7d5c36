#include "graphics/box/text/BoxText.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Repeat(const std::string &piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i)
    text += piece;
  return text;
}

struct FitCase {
  const char *name;
  std::string text;
  size_t lines;
  std::string expected;
};

class FitForABoxTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitForABoxTest, CutsWhereACapIsFirstPassedAndSaysWhatWasLeftOut) {
  EXPECT_EQ(FitForABox(GetParam().text, GetParam().lines), GetParam().expected);
}

const std::string kListing =
    "q.ps.hlsl(3,12): error X3004: undeclared identifier 'undefined_name'\n"
    "q.ps.hlsl(3,5): Grün: return value missing\n";

INSTANTIATE_TEST_SUITE_P(
    Texts, FitForABoxTest,
    ::testing::Values(
        FitCase{"AShortListingStaysAsItCame", kListing, kBoxLines, kListing},
        // Broken where the box could not wrap it, and cut at the line's cap.
        FitCase{"ALongPathKeepsItsStart", "data/" + Repeat("x", 5995) + ".hlsl", 1,
                "data/" + Repeat("x", 55) + "\n" + Repeat("x", 60) + "... (5885 more characters)"},
        FitCase{"ALongLineWithBlanksKeepsItsFirst120Characters", Repeat("word ", 60), kBoxLines,
                Repeat("word ", 24) + "... (180 more characters)"},
        FitCase{"ManyLinesKeepTheFirstAndAreCounted", Repeat("line\n", 3000) + "last", kBoxLines,
                Repeat("line\n", 12) + "... (2989 more lines)"},
        FitCase{"OneLineTooManyIsSaidSo", "a\nb\nc", 2, "a\nb\n... (1 more line)"},
        // Two bytes each: counted as characters, and never cut inside one.
        FitCase{"UTF8IsCountedByCharacters", Repeat("\xC3\xBC", 121), 1,
                Repeat("\xC3\xBC", 60) + "\n" + Repeat("\xC3\xBC", 60) + "... (1 more character)"},
        // The box breaks lines at a carriage return too, alone or before a
        // line feed: each is one line here, written as a line feed.
        FitCase{"CarriageReturnsBreakLinesAsTheBoxDoes", Repeat("\r", 118), kBoxLines,
                Repeat("\n", 11) + "\n... (107 more lines)"},
        FitCase{"EachKindOfLineBreakIsOne", "a\r\nb\rc\nd\n\re", kBoxLines, "a\nb\nc\nd\n\ne"},
        FitCase{"LinesPastTheCapAreCountedWithEveryKindOfBreak", "a\rb\r\nc\nd\re", 2,
                "a\nb\n... (3 more lines)"},
        // Drawn as nothing or as boxes of their own width: shown as Lua
        // writes them, and a tab as a blank, where the box may wrap.
        FitCase{"ControlCharactersAreShownAsTheirCodes", "bell\a esc\x1b del\x7f\tnul", kBoxLines,
                "bell\\7 esc\\27 del\\127 nul"},
        // Each code is as wide as it is written, and counts so toward the
        // caps.
        FitCase{"ControlCharactersCountAsWideAsTheirCodes", Repeat("\f", 130), 1,
                Repeat("\\12", 20) + "\n" + Repeat("\\12", 20) + "... (90 more characters)"},
        FitCase{"ATabIsABlankWhereALongRunIsBroken", Repeat("x", 58) + "\t" + Repeat("y", 61), 1,
                Repeat("x", 58) + " " + Repeat("y", 60) + "\ny"},
        // Bytes that are no character each show as one in the box, and count
        // as one: a run of them is cut like any other.
        FitCase{"BytesThatAreNoCharacterCountAsOneEach", Repeat("\x80", 130), 1,
                Repeat("\x80", 60) + "\n" + Repeat("\x80", 60) + "... (10 more characters)"},
        // A surrogate's encoding is three bytes of no character, not one.
        FitCase{"SurrogatesAreNoCharacters", Repeat("\xED\xA0\x80", 41), 1,
                Repeat("\xED\xA0\x80", 20) + "\n" + Repeat("\xED\xA0\x80", 20) +
                    "... (3 more characters)"},
        FitCase{"ExactlyAtTheCapsIsUntouched",
                Repeat(Repeat("y", 59) + " ", 2) + "\n" + Repeat("z", 60), 2,
                Repeat(Repeat("y", 59) + " ", 2) + "\n" + Repeat("z", 60)}),
    CaseName<FitCase>);

// Every kind of byte sequence by how the box counts it. A well-formed
// character is one, at each end of each range that UTF-8 allows; every byte
// of a sequence that is no character is one of its own, so that the caps
// hold whatever the box then draws for it.
struct Utf8Case {
  const char *name;
  std::string piece;
  size_t counted; // characters the piece counts for
};

class Utf8CountTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8CountTest, CountsTowardTheCapsAsTheBoxCountsIt) {
  const std::string &piece = GetParam().piece;
  const size_t counted = GetParam().counted;
  // Just past the 120 characters of one line, in runs of 60.
  const size_t times = 120 / counted + 1;
  const std::string text = Repeat(piece, times);
  const size_t perCharacter = piece.size() / counted;
  const size_t more = times * counted - 120;
  const std::string expected =
      text.substr(0, 60 * perCharacter) + "\n" + text.substr(60 * perCharacter, 60 * perCharacter) +
      "... (" + std::to_string(more) + " more character" + (more == 1 ? "" : "s") + ")";
  EXPECT_EQ(FitForABox(text, 1), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8CountTest,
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
                      Utf8Case{"AStrayContinuationByte", "\xBFx", 2}),
    CaseName<Utf8Case>);

} // namespace
