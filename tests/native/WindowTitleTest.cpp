/*
 * Checks the one-line title that WindowTitle makes from a title, the stage that failed and a
 * reason of possibly many lines. The table covers which line of the reason is picked and how its
 * bytes become plain ASCII; the tests after it cover a null stage and the cut of a long reason.
 */
#include "text/WindowTitle.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TitleCase {
  const char *name;
  std::string reason;
  std::string title;
};

class WindowTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(WindowTitleTest, SaysWhatFailedAndTheLineThatSaysMost) {
  EXPECT_EQ(WindowTitle("T", "stage", GetParam().reason), GetParam().title);
}

// In the case of controls, the tab becomes one space, while \x01 becomes a space beside the one
// already there, hence the two before the first question mark.
INSTANTIATE_TEST_SUITE_P(
    Reasons, WindowTitleTest,
    ::testing::Values(
        TitleCase{"OneLine", "a.lua:1: stopped", "T - stage: a.lua:1: stopped"},
        TitleCase{"TheWhyOfABoxsText", "Failed to read x:\nx:2: bad\nmore", "T - stage: x:2: bad"},
        TitleCase{"TheFirstErrorAfterWarnings",
                  "Failed:\nq.hlsl(1,1): warning X1: w\nq.hlsl(3,5): error X3004: no\n"
                  "q.hlsl(4,1): error X3000: also",
                  "T - stage: q.hlsl(3,5): error X3004: no"},
        TitleCase{"BlankLinesPassedOver", "Failed:\n\n  \r\n  x:3: y  \r\n", "T - stage: x:3: y"},
        TitleCase{"ControlsAsSpacesAndEachNonAsciiCharacterOneQuestionMark",
                  "a\tb\x01 \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xFF.",
                  "T - stage: a b  ? ? ? ?."},
        // Read as a box reads it: bytes that are no well-formed character
        // are one each (an overlong form, a surrogate, past U+10FFFF, cut
        // short), each a question mark.
        TitleCase{"BytesThatAreNoCharacterOneQuestionMarkEach",
                  "a\xC0\x80"
                  "b\xED\xA0\x80"
                  "c\xF4\x90\x80\x80"
                  "d\xE2\x82",
                  "T - stage: a??b???c????d??"},
        TitleCase{"NothingToSay", "", "T - stage: "}),
    CaseName<TitleCase>);

// A null stage stands for no failure, and the reason is then ignored.
TEST(WindowTitleTest, NothingFailedIsTheTitleAlone) {
  EXPECT_EQ(WindowTitle("My Game Window", nullptr, "anything"), "My Game Window");
}

TEST(WindowTitleTest, AReasonIsCutAt120CharactersWithAnEllipsis) {
  const std::string prefix = "T - s: ";
  const std::string fits(120, 'x');
  EXPECT_EQ(WindowTitle("T", "s", fits), prefix + fits);
  const std::string past = fits + "y";
  // 121 characters are one too many: 117 stay and three dots bring the reason back to 120. The
  // prefix is not counted.
  EXPECT_EQ(WindowTitle("T", "s", past), prefix + std::string(117, 'x') + "...");
  // Counted in characters, not bytes.
  const std::string wide = std::string(119, 'x') + "\xC3\xA9";
  // These are 121 bytes but 120 characters, so nothing is cut.
  EXPECT_EQ(WindowTitle("T", "s", wide), prefix + std::string(119, 'x') + "?");
}

} // namespace
