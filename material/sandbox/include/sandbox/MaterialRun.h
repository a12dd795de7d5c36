#pragma once

#include "files/FileOnDisk.h"

#include <cstddef>
#include <string>

// The door to the Lua sandbox: the bounded run of a material file. The run
// reads the file, checks a precompiled chunk (ChunkCheck.h), parses and
// runs it, and reads the table it returns, all within the bounds below, in
// a Lua built with the program's changes (lua/). It uses Lua and the files
// room, and nothing of the renderer. Nothing here needs Windows, so the run
// is built natively, with sanitizers and a fuzzer, exactly as it ships.

struct lua_State;

// The bounds of a material run, from the open of the file to the end of the
// read of its table. An honest material is a table constructor of a few
// dozen instructions and a few hundred bytes. A file that loops, grows or
// parses without end is stopped with a Lua error, and gets the one "No
// Material" box like any broken material.
//
// Bytes that the file may have, looked at before anything is read.
constexpr size_t kMaterialFileCap = size_t{1} * 1024 * 1024;
static_assert(kMaterialFileCap <= kStampedBytes, "the material file's stamp hashes it whole");
// Lua instructions: a plain endless loop meets this long before the clock's
// bound; one that makes garbage on every pass may meet the clock first.
constexpr long kMaterialInstructionBudget = 10000000;
// Seconds, from the open of the file: for a parse that is slow (names
// resolved through many nested functions, constants that share one hash)
// and for instructions that are slow one by one. Honest files that work hard
// (a few million instructions, some MiB of tables) end well inside it.
// The box says how long the run really took.
constexpr double kMaterialSecondsBudget = 2.0;
// Bytes that the state may hold at once; past it Lua raises "not enough
// memory".
constexpr size_t kMaterialMemoryCap = size_t{64} * 1024 * 1024;
// Bytes that one string made while the file runs may have. While the file
// is read, a string may be as long as the file and its message: a syntax
// error quotes its token, which may be the whole file.
constexpr size_t kMaterialStringCap = size_t{256} * 1024;

// Seconds on a clock that only goes forward; where it starts does not matter.
using MaterialClock = double (*)();

// A new Lua state that holds itself to the memory and string caps, or null
// when Lua cannot start. No library is opened: the file runs with an empty
// global table.
lua_State *NewMaterialState();

// Reads the material table, which is at the top of the stack, into `fields`.
//
// The rule of this door: it runs inside lua_pcall, so that any Lua error it
// raises (a field of the wrong kind, luaL_len's, no memory) comes back as a
// message. Such an error unwinds by longjmp, which runs no destructor: while
// it calls into Lua it must hold no object with a destructor of its own.
// What it keeps goes into `fields`, which outlives the call, and a C++
// exception (std::bad_alloc) is caught there and raised again as a Lua error.
using MaterialTableReader = void (*)(lua_State *state, void *fields);

// Runs the material file at `path` in `state` within the bounds, and then
// `read` on the table that it returns (its last value). Empty when the table
// was read; otherwise why not: Lua's message, or ours, as it is (it may be
// as long as a message can be: the caller fits it to a box). Each run starts
// from an empty global table, so that no run sees what one before it left.
// Either way the stack is left as it was found, no hook is left behind and
// what the run made, its globals included, is collected.
std::string RunMaterialFile(lua_State *state, const char *path, MaterialClock clock,
                            MaterialTableReader read, void *fields);

// The same run of a material given as its text, named `name` in messages as
// the file would be; the file's kind and cap are the caller's to check. For
// the tests, which need no file system for a material's text.
std::string RunMaterialText(lua_State *state, const char *name, const std::string &bytes,
                            MaterialClock clock, MaterialTableReader read, void *fields);
