#pragma once

// The figures that the README and docs/material.md promise the user, each
// once, named as those name them. Tests hold the program to these, never to
// its own constants: a bound changed in the program alone fails a test.
// Tests write their cases from these names (a bound, one past it), so a
// promise changed here changes every test of it. The end-to-end tests read
// this same file (tests/e2e/promised.py), so each figure is a plain number
// on a line of its own.

#include <cstddef>

namespace promised {

// The material file, docs/material.md: its size, the Lua instructions, the
// time and the memory that its run may take, the length of one string as it
// runs, and the longest step between two looks at the clock.
constexpr size_t kMaterialFileBytes = 1048576;
constexpr long kMaterialInstructions = 10000000;
constexpr double kMaterialSeconds = 2.0;
constexpr size_t kMaterialMemoryBytes = 67108864;
constexpr size_t kStringBytes = 262144;
constexpr double kLongestStepSeconds = 0.1;
// The places of Lua's table of short strings, which it grows to and no
// further (material/sandbox/lua/Lua.cmake).
constexpr int kStringTablePlaces = 131072;

// A shader stage's files, docs/material.md: one file's size, what one stage
// reads in all, and the files that it opens, each open counted.
constexpr size_t kShaderSourceBytes = 1048576;
constexpr size_t kStageBytes = 4194304;
constexpr size_t kStageOpens = 256;

// What the compiler quotes, docs/material.md: the stage source's path, a
// word (a run of letters, digits and underscores, wherever it stands), a
// line with the lines that backslashes join to it, a type's array
// dimensions; and the longest line of a listing that the bounds allow.
// Wine writes each line of the listing to its err channel as
// "TID:err:d3dcompiler:FUNCTION     LINE", where a line of more than 1019
// bytes ended the program (a line of the listing of 982 bytes): the longest
// allowed has room to spare for a longer thread id or Wine's timestamps.
constexpr size_t kShaderPathBytes = 384;
constexpr size_t kWordBytes = 128;
constexpr size_t kLineBytes = 384;
constexpr size_t kArrayDimensions = 8;
constexpr size_t kListingLineBytes = 850;

// The exit code of a start-up on a Windows without one of the libraries that
// the program needs, or with a copy that lacks a function, the README.
constexpr int kMissingLibraryExitCode = 126;

// Editing while the program runs, the README: a save is taken once the file
// has stayed the same this long; Windows tells of changes in this many
// folders, and the rest are looked at this many times a second.
constexpr double kSettleSeconds = 0.03;
constexpr size_t kToldFolders = 63;
constexpr int kSlowLooksPerSecond = 4;

} // namespace promised
