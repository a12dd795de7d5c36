#pragma once

#include <cstddef>
#include <string>

// Lua 5.2 checks a precompiled chunk's header and sizes, but not its code: a
// damaged or altered chunk can make the loader write past what it allocated,
// recurse until the stack runs out, or make the virtual machine reach outside
// a function's registers, constants, upvalues or code. This check reads the
// whole chunk first and refuses such a one. It cannot prove a crafted chunk
// safe; what it checks is listed in the README.
//
// Empty when the chunk may be loaded; otherwise what is wrong with it, for
// the user. A chunk whose header is not this build's is left to Lua, which
// refuses it in its own words.
std::string CheckPrecompiledChunk(const char *bytes, size_t size);

// Functions nested deeper than this are refused before anything recurses:
// Lua's parser cannot nest source deeper, so no chunk that luac made does.
constexpr int kMaxFunctionNesting = 200;
