/*
 * Checks how FitForABox shortens an error text for a message box: each case passes a text and a
 * cap on its lines, and compares the whole result, inserted line breaks and closing count
 * included.
 */
#include "graphics/ErrorBox.h"
#include "tests/unit/CaseName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Repeat(const std::string &piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i)
    text += piece;
  return text;
}

// `lines` is the cap handed to FitForABox, not the number of lines expected back.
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

// Two lines, the second closed by a newline and holding a character beyond ASCII: both must come
// back unchanged.
const std::string kListing =
    "q.ps.hlsl(3,12): error X3004: undeclared identifier 'undefined_name'\n"
    "q.ps.hlsl(3,5): Grün: return value missing\n";

// The numbers follow from 120 characters kept of a line, broken after 60 where it has no blank.
// The path has 5 + 5995 + 5 = 6005 characters, so 6005 - 120 = 5885 are counted as left out. The
// 3001 lines lose all but 12, which leaves 2989.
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
        FitCase{"ExactlyAtTheCapsIsUntouched",
                Repeat(Repeat("y", 59) + " ", 2) + "\n" + Repeat("z", 60), 2,
                Repeat(Repeat("y", 59) + " ", 2) + "\n" + Repeat("z", 60)}),
    CaseName<FitCase>);

} // namespace
