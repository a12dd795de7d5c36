#include "graphics/box/text/BoxText.h"
#include "CaseName.h"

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

} // namespace
