#pragma once

#include <cstddef>

// The one Lua state: made by the first LoadMaterial and kept for the rest of
// the process. Only the material loader runs Lua in it; the tests reach it to
// start over with no state, or to make the collector run.

struct lua_State;

extern lua_State *s_luaState;

// The bounds of a material run (the load, the run and the table read). An
// honest material is a table constructor of a few dozen instructions and a
// few KiB; a file that loops or grows without end is stopped with a Lua
// error, which takes the one "No Material" box like any broken material.
//
// Lua instructions: a plain endless loop meets this in about 35 ms, one that
// makes garbage on every pass in about a second.
constexpr long kMaterialInstructionBudget = 10000000;
// Seconds, for instructions that are slow one by one: comparing two strings
// of many MiB, or growing a string by one character a million times, each
// stays within the instruction budget for minutes. Honest files that work
// hard (a few million instructions, some MiB of tables) take well under
// 0.5 s. The box says how long the run really took.
constexpr double kMaterialSecondsBudget = 2.0;
// Bytes that the state may hold at once; past it Lua raises "not enough
// memory".
constexpr size_t kMaterialMemoryCap = size_t{64} * 1024 * 1024;
// Bytes that one string may have. Lua compares strings once for each zero
// byte in them, so that a comparison of two long strings of zeros could take
// seconds in one instruction, out of the budget's sight.
constexpr size_t kMaterialStringCap = size_t{256} * 1024;
// Bytes that the material file may have. Lua parses without looking at any
// budget, a MiB in some milliseconds; an honest file has a few hundred.
constexpr size_t kMaterialFileCap = size_t{1} * 1024 * 1024;
