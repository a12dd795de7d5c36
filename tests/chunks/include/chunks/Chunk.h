#pragma once

// Precompiled Lua 5.2 chunks in this build's format as a plain description,
// written and read back: the unit tests make chunks with exactly one fault
// from it, and the fuzzer reads the chunks that luac writes into it, changes
// one thing and writes them again, keeping the rest consistent.

extern "C" {
#include <lauxlib.h>
#include <lopcodes.h>
#include <lua.h>
}

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct ChunkConstant {
  int type = LUA_TNIL;
  double number = 0; // a number's value; a boolean's byte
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

struct ChunkFunction {
  int lineDefined = 0;
  int lastLineDefined = 0;
  uint8_t parameters = 0;
  uint8_t vararg = 1;
  uint8_t stack = 2;
  std::vector<Instruction> code;
  std::vector<ChunkConstant> constants;
  std::vector<ChunkFunction> children;
  // The main function's one upvalue is the global table.
  std::vector<ChunkUpvalue> upvalues = {{1, 0}};
  // The debug information. Unless `explicitDebug`, the source is "=built",
  // each instruction has line 1 (with extraLines more or fewer), and each
  // upvalue is named "u" (with extraUpvalueNames more); a chunk read back
  // keeps what it had.
  bool lineInfo = true;
  int extraLines = 0;
  std::vector<ChunkLocal> locals;
  int extraUpvalueNames = 0;
  bool explicitDebug = false;
  std::string source;
  bool withoutSource = false;
  std::vector<int> lines;
  std::vector<std::string> upvalueNames;
};

// The header that this build writes and reads.
inline std::string ChunkHeader() {
  std::string header = LUA_SIGNATURE;
  const char rest[] = {0x52,
                       0,
                       1,
                       static_cast<char>(sizeof(int)),
                       static_cast<char>(sizeof(size_t)),
                       static_cast<char>(sizeof(Instruction)),
                       static_cast<char>(sizeof(lua_Number)),
                       0};
  header.append(rest, sizeof(rest));
  header += "\x19\x93\r\n\x1a\n";
  return header;
}

class ChunkWriter {
public:
  static std::string Write(const ChunkFunction &main) {
    ChunkWriter writer;
    writer.out_ = ChunkHeader();
    writer.Function(main);
    return writer.out_;
  }

private:
  template <typename T> void Put(T value) {
    out_.append(reinterpret_cast<const char *>(&value), sizeof(value));
  }
  void Int(int value) {
    Put(value);
  }
  void Text(const std::string &text) {
    Put(static_cast<size_t>(text.size() + 1));
    out_.append(text);
    out_ += '\0';
  }

  void Function(const ChunkFunction &f) {
    Int(f.lineDefined);
    Int(f.lastLineDefined);
    Put(f.parameters);
    Put(f.vararg);
    Put(f.stack);
    Int(static_cast<int>(f.code.size()));
    for (Instruction i : f.code)
      Put(i);
    Int(static_cast<int>(f.constants.size()));
    for (const ChunkConstant &k : f.constants) {
      Put(static_cast<uint8_t>(k.type));
      if (k.type == LUA_TBOOLEAN)
        Put(static_cast<uint8_t>(k.number >= 0 && k.number < 256 ? k.number : 1));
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
    if (f.explicitDebug && f.withoutSource)
      Put(size_t{0});
    else
      Text(f.explicitDebug ? f.source : "=built");
    if (f.explicitDebug) {
      Int(static_cast<int>(f.lines.size()));
      for (int line : f.lines)
        Int(line);
    } else {
      const int lines = f.lineInfo ? static_cast<int>(f.code.size()) + f.extraLines : 0;
      Int(lines);
      for (int i = 0; i < lines; ++i)
        Int(1);
    }
    Int(static_cast<int>(f.locals.size()));
    for (const ChunkLocal &local : f.locals) {
      if (local.withoutName)
        Put(size_t{0});
      else
        Text(local.name);
      Int(local.startPc);
      Int(local.endPc);
    }
    if (f.explicitDebug) {
      Int(static_cast<int>(f.upvalueNames.size()));
      for (const std::string &name : f.upvalueNames)
        Text(name);
    } else {
      Int(static_cast<int>(f.upvalues.size()) + f.extraUpvalueNames);
      for (size_t i = 0; i < f.upvalues.size() + f.extraUpvalueNames; ++i)
        Text("u");
    }
  }

  std::string out_;
};

// Reads a chunk of this build's format back into its description; false for
// bytes that are not one (cut short, a negative count, a constant of no known
// type, nested past `maxDepth`, or bytes left over).
class ChunkReader {
public:
  static bool Read(const std::string &bytes, ChunkFunction *main, int maxDepth = 250) {
    const std::string header = ChunkHeader();
    if (bytes.compare(0, header.size(), header) != 0)
      return false;
    ChunkReader reader(bytes, header.size(), maxDepth);
    return reader.Function(main, 0) && reader.at_ == bytes.size();
  }

private:
  ChunkReader(const std::string &bytes, size_t at, int maxDepth)
      : bytes_(bytes), at_(at), maxDepth_(maxDepth) {}

  template <typename T> bool Take(T *value) {
    if (bytes_.size() - at_ < sizeof(T))
      return false;
    std::memcpy(value, bytes_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return true;
  }
  bool Count(int *value) {
    return Take(value) && *value >= 0 && static_cast<size_t>(*value) <= bytes_.size() - at_;
  }
  // A string, or none when its size is 0.
  bool Text(std::string *text, bool *absent) {
    size_t size = 0;
    if (!Take(&size) || size > bytes_.size() - at_)
      return false;
    *absent = size == 0;
    text->assign(bytes_, at_, size == 0 ? 0 : size - 1);
    at_ += size;
    return true;
  }

  bool Function(ChunkFunction *f, int depth) {
    if (depth > maxDepth_)
      return false;
    f->explicitDebug = true;
    f->upvalues.clear();
    int n = 0;
    if (!Take(&f->lineDefined) || !Take(&f->lastLineDefined) || !Take(&f->parameters) ||
        !Take(&f->vararg) || !Take(&f->stack) || !Count(&n))
      return false;
    f->code.resize(static_cast<size_t>(n));
    for (Instruction &i : f->code)
      if (!Take(&i))
        return false;
    if (!Count(&n))
      return false;
    f->constants.resize(static_cast<size_t>(n));
    for (ChunkConstant &k : f->constants) {
      uint8_t type = 0;
      if (!Take(&type))
        return false;
      k.type = type;
      if (type == LUA_TBOOLEAN) {
        uint8_t value = 0;
        if (!Take(&value))
          return false;
        k.number = value;
      } else if (type == LUA_TNUMBER) {
        lua_Number value = 0;
        if (!Take(&value))
          return false;
        k.number = value;
      } else if (type == LUA_TSTRING) {
        if (!Text(&k.text, &k.withoutText))
          return false;
      } else if (type != LUA_TNIL) {
        return false;
      }
    }
    if (!Count(&n))
      return false;
    f->children.resize(static_cast<size_t>(n));
    for (ChunkFunction &child : f->children)
      if (!Function(&child, depth + 1))
        return false;
    if (!Count(&n))
      return false;
    f->upvalues.resize(static_cast<size_t>(n));
    for (ChunkUpvalue &u : f->upvalues)
      if (!Take(&u.inStack) || !Take(&u.index))
        return false;
    if (!Text(&f->source, &f->withoutSource) || !Count(&n))
      return false;
    f->lines.resize(static_cast<size_t>(n));
    for (int &line : f->lines)
      if (!Take(&line))
        return false;
    if (!Count(&n))
      return false;
    f->locals.resize(static_cast<size_t>(n));
    for (ChunkLocal &local : f->locals)
      if (!Text(&local.name, &local.withoutName) || !Take(&local.startPc) || !Take(&local.endPc))
        return false;
    if (!Count(&n))
      return false;
    f->upvalueNames.resize(static_cast<size_t>(n));
    for (std::string &name : f->upvalueNames) {
      bool absent = false;
      if (!Text(&name, &absent) || absent)
        return false;
    }
    return true;
  }

  const std::string &bytes_;
  size_t at_;
  int maxDepth_;
};

// The chunk that lua_dump writes for the source, as luac would; empty when
// the source does not compile.
inline std::string Dumped(const std::string &source) {
  lua_State *compiler = luaL_newstate();
  std::string chunk;
  if (luaL_loadstring(compiler, source.c_str()) == LUA_OK)
    lua_dump(
        compiler,
        [](lua_State *, const void *bytes, size_t size, void *out) {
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
  return CREATE_ABx(op, a, sbx + MAXARG_sBx);
}
inline Instruction Ax(OpCode op, int ax) {
  return CREATE_Ax(op, ax);
}
