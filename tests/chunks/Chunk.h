/*
 * Flattens a tree of ChunkFunction into one byte string, depth first, in the field order that Lua
 * 5.2's loader reads. ChunkWriter takes its counts from the vectors, and the extra and without
 * fields bend single counts or sizes away from them. Dumped gets a chunk from Lua's own compiler
 * instead, and the functions at the end pack the instructions that go into code.
 */
#pragma once

// Writes precompiled Lua 5.2 chunks in this build's format from a plain
// description, so that a test can make a chunk with exactly one fault.

extern "C" {
#include <lauxlib.h>
#include <lopcodes.h>
#include <lua.h>
}

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The type decides which field is written: number for a number or, as zero or nonzero, for a
// boolean; text for a string. Nil is its type byte alone.
struct ChunkConstant {
  int type = LUA_TNIL;
  double number = 0;
  std::string text;
  bool withoutText = false; // a string constant written with size 0

  static ChunkConstant Text(const std::string &text) {
    ChunkConstant constant;
    constant.type = LUA_TSTRING;
    constant.text = text;
    return constant;
  }
};

struct ChunkUpvalue {
  uint8_t inStack;
  uint8_t index;
};

struct ChunkLocal {
  std::string name;
  int startPc = 0;
  int endPc = 0;
  bool withoutName = false; // its name written with size 0
};

// Children start with the same upvalue {1, 0}, which for them means the parent's register 0; a
// child that shares the parent's first upvalue needs {0, 0}.
struct ChunkFunction {
  uint8_t parameters = 0;
  bool vararg = true;
  uint8_t stack = 2;
  std::vector<Instruction> code;
  std::vector<ChunkConstant> constants;
  std::vector<ChunkFunction> children;
  // The main function's one upvalue is the global table.
  std::vector<ChunkUpvalue> upvalues = {{1, 0}};
  bool lineInfo = true; // one line for each instruction
  // Added to the line count when lineInfo is set: 3 instructions and -1 give 2 lines.
  int extraLines = 0;
  std::vector<ChunkLocal> locals;
  int extraUpvalueNames = 0;
};

class ChunkWriter {
public:
  static std::string Write(const ChunkFunction &main) {
    ChunkWriter writer;
    writer.out_ = LUA_SIGNATURE;
    // The sizes come from this build's types, since Lua refuses a chunk whose header differs from
    // its own.
    const char header[] = {0x52,
                           0,
                           1,
                           static_cast<char>(sizeof(int)),
                           static_cast<char>(sizeof(size_t)),
                           static_cast<char>(sizeof(Instruction)),
                           static_cast<char>(sizeof(lua_Number)),
                           0};
    // The length is passed because the header holds zero bytes.
    writer.out_.append(header, sizeof(header));
    writer.out_ += "\x19\x93\r\n\x1a\n";
    writer.Function(main);
    return writer.out_;
  }

private:
  // Copies the value's bytes in native order, so the argument's type sets the width written, and
  // the casts at the calls matter.
  template <typename T> void Put(T value) {
    out_.append(reinterpret_cast<const char *>(&value), sizeof(value));
  }
  void Int(int value) {
    Put(value);
  }
  void Text(const std::string &text) {
    // The size counts the closing zero: "u" has size 2 and an empty string size 1, since 0 means
    // no string at all.
    Put(static_cast<size_t>(text.size() + 1));
    out_.append(text);
    out_ += '\0';
  }

  void Function(const ChunkFunction &f) {
    Int(0);
    Int(0);
    Put(f.parameters);
    Put(static_cast<uint8_t>(f.vararg));
    Put(f.stack);
    Int(static_cast<int>(f.code.size()));
    for (Instruction i : f.code)
      Put(i);
    Int(static_cast<int>(f.constants.size()));
    for (const ChunkConstant &k : f.constants) {
      Put(static_cast<uint8_t>(k.type));
      if (k.type == LUA_TBOOLEAN)
        Put(static_cast<uint8_t>(k.number != 0));
      else if (k.type == LUA_TNUMBER)
        Put(static_cast<lua_Number>(k.number));
      else if (k.type == LUA_TSTRING && k.withoutText)
        Put(size_t{0});
      else if (k.type == LUA_TSTRING)
        Text(k.text);
    }
    Int(static_cast<int>(f.children.size()));
    for (const ChunkFunction &child : f.children)
      Function(child);
    Int(static_cast<int>(f.upvalues.size()));
    for (const ChunkUpvalue &u : f.upvalues) {
      Put(u.inStack);
      Put(u.index);
    }
    Text("=built"); // source
    const int lines = f.lineInfo ? static_cast<int>(f.code.size()) + f.extraLines : 0;
    Int(lines);
    for (int i = 0; i < lines; ++i)
      Int(1);
    Int(static_cast<int>(f.locals.size()));
    for (const ChunkLocal &local : f.locals) {
      if (local.withoutName)
        Put(size_t{0});
      else
        Text(local.name);
      Int(local.startPc);
      Int(local.endPc);
    }
    Int(static_cast<int>(f.upvalues.size()) + f.extraUpvalueNames);
    for (size_t i = 0; i < f.upvalues.size() + f.extraUpvalueNames; ++i)
      Text("u");
  }

  std::string out_;
};

// The chunk that lua_dump writes for the source, as luac would; empty when
// the source does not compile.
inline std::string Dumped(const std::string &source) {
  lua_State *compiler = luaL_newstate();
  std::string chunk;
  // Loading compiles without running and leaves the function on top of the stack, where lua_dump
  // takes it.
  if (luaL_loadstring(compiler, source.c_str()) == LUA_OK)
    lua_dump(
        compiler,
        [](lua_State *, const void *bytes, size_t size, void *out) {
          // The chunk arrives in pieces, so each is appended; returning 0 tells lua_dump to go on.
          static_cast<std::string *>(out)->append(static_cast<const char *>(bytes), size);
          return 0;
        },
        &chunk);
  lua_close(compiler);
  return chunk;
}

inline Instruction Abc(OpCode op, int a, int b, int c) {
  return CREATE_ABC(op, a, b, c);
}
inline Instruction Abx(OpCode op, int a, int bx) {
  return CREATE_ABx(op, a, bx);
}
inline Instruction AsBx(OpCode op, int a, int sbx) {
  // The signed operand is stored with a bias: with MAXARG_sBx at 131071, a jump of -1 is stored as
  // 131070.
  return CREATE_ABx(op, a, sbx + MAXARG_sBx);
}
inline Instruction Ax(OpCode op, int ax) {
  return CREATE_Ax(op, ax);
}
