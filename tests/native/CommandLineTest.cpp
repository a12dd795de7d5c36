/*
 * Runs ReadCommandLine over a table of lines and checks that watchFiles stays true, for an empty
 * or null line too, unless one whole word outside quotes is --no-watch.
 */
#include "options/CommandLine.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

namespace {

struct OptionsCase {
  const char *name;
  const char *line;
  bool watch;
};

class CommandLineTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(CommandLineTest, WatchesUnlessAWordIsNoWatch) {
  EXPECT_EQ(ReadCommandLine(GetParam().line).watchFiles, GetParam().watch);
}

// In AmongOthers, a tab and doubled blanks separate words as one blank does.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    ::testing::Values(OptionsCase{"Empty", "", true}, OptionsCase{"Null", nullptr, true},
                      OptionsCase{"NoWatch", "--no-watch", false},
                      OptionsCase{"AmongOthers", "  -x\t--no-watch  y", false},
                      OptionsCase{"APartOfAWord", "--no-watched --no-watc x--no-watch", true},
                      OptionsCase{"InsideQuotes", "\"a --no-watch\"", true}),
    CaseName<OptionsCase>);

} // namespace
