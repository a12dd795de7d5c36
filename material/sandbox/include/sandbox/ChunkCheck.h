#pragma once

#include <cstddef>
#include <string>

// Lua 5.2 checks a precompiled chunk's header and that it is not cut short,
// but trusts the rest: its loader, virtual machine, debug interface (the
// names in error messages) and collector use the values of a loaded function
// without asking whether they make sense. This check reads the whole chunk
// first and refuses one that breaks what they trust.
//
// The contract: what an accepted chunk is, as each part of Lua relies on it.
//
// The loader (lundump.c)
//   - functions nest at most kMaxFunctionNesting deep (it recurses for each);
//   - every count is not negative, and what it counts is all there;
//   - no more upvalue names than upvalues (it stores one name an upvalue);
//   - a function has at most kMaxUpvalues upvalues (a closure counts them in
//     a byte: past it, the collector and the closure's own upvalues would
//     cover fewer than the code reaches);
//   - constants are nil, booleans, numbers or strings, and a string constant
//     has its text (one without is an empty pointer to the collector).
// The virtual machine (lvm.c, ldo.c, lfunc.c)
//   - no more parameters than registers;
//   - the code ends in a return, and every jump, loop and skip lands inside
//     it: the machine runs off no end;
//   - every register, constant, upvalue and nested function that an
//     instruction names, itself or by a count, lies within its function's
//     sizes, the implicit ones included: the registers that a jump closes,
//     the call's function slot, arguments and results, the six registers of
//     a generic for's call, the table and values of a SETLIST, the frame's
//     end for a return;
//   - a closure captures registers of its parent's frame and upvalues that
//     its parent has;
//   - a comparison or test is followed by its jump, LOADKX (and SETLIST with
//     C = 0) by EXTRAARG, TFORCALL by TFORLOOP: the machine reads that
//     instruction as part of the first;
//   - an EXTRAARG comes only there, and no jump lands on one: the machine
//     never runs it on its own;
//   - a TAILCALL's C is 0 (the machine asserts it: its results are the
//     caller's);
//   - results left open (a call with C = 0, VARARG with B = 0, TAILCALL) are
//     taken by the next instruction and only there, and by one whose own
//     register lies below the first result (a return: at it at the most), so
//     that the count of values up to the top is never below zero;
//   - VARARG only in a function that takes varargs;
//   - a NEWTABLE's sizes fit an int, and so does a SETLIST's block;
//   - and, as it runs, SETLIST stores into a table
//     (material/sandbox/lua/lua-vm.h) and FORLOOP counts with numbers
//     (material/sandbox/lua/Lua.cmake).
// The debug interface (ldebug.c, lfunc.c)
//   - line information is one line an instruction, or none;
//   - every local variable has a name (error messages name locals by it);
//   - to name a value, it follows the instructions that wrote its register,
//     one C call deeper for each, and reads the registers and constants that
//     they name, which the rules above keep inside the function. The search
//     goes 32 deep at the most and names what lies past that "?"
//     (MYGAME_NAME_DEPTH, material/sandbox/lua/Lua.cmake), so that no chain
//     of instructions costs more stack than that.
//
// What an accepted chunk can still do: run any code within the run's bounds
// (instructions, time, memory), read registers that it never wrote (they
// hold nil or values that are still alive: the collector clears the stack
// above its top), give locals and upvalues any names and lines, and return
// anything. It cannot reach outside its frame, its constants, its upvalues
// or its code. What is checked cannot prove a crafted chunk harmless, only
// that it cannot break the program; a precompiled material is trusted as
// code, like the source it was made from.
//
// Empty when the chunk may be loaded; otherwise what is wrong with it, for
// the user. A chunk whose header is not this build's is left to Lua, which
// refuses it in its own words.
std::string CheckPrecompiledChunk(const char *bytes, size_t size);

// Functions nested deeper than this are refused before anything recurses:
// Lua's parser cannot nest source deeper, so no chunk that luac made does.
constexpr int kMaxFunctionNesting = 200;
// Upvalues of one function: Lua's own limit.
constexpr int kMaxUpvalues = 255;
