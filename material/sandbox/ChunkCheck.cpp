#include "sandbox/ChunkCheck.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <lopcodes.h>
#include <lua.h>
}

namespace {

// The header that this build of Lua writes and accepts: signature, version
// 5.2, the official format, little-endian, then the sizes of int, size_t,
// Instruction and lua_Number, whether numbers are integral, and the tail.
std::string ExpectedHeader() {
  std::string header = LUA_SIGNATURE;
  header += static_cast<char>(0x52);
  header += static_cast<char>(0);
  header += static_cast<char>(1);
  header += static_cast<char>(sizeof(int));
  header += static_cast<char>(sizeof(size_t));
  header += static_cast<char>(sizeof(Instruction));
  header += static_cast<char>(sizeof(lua_Number));
  header += static_cast<char>(0);
  header += "\x19\x93\r\n\x1a\n";
  return header;
}

struct Upvalue {
  uint8_t inStack;
  uint8_t index;
};

// What a function's parent needs to know of it once the parent's own sizes
// have been read: the upvalues that a CLOSURE of it captures.
struct Function {
  std::vector<Upvalue> upvalues;
};

class Checker {
public:
  Checker(const char *bytes, size_t size) : at_(bytes), end_(bytes + size) {}

  std::string Check() {
    const std::string header = ExpectedHeader();
    if (Left() < header.size() || std::memcmp(at_, header.data(), header.size()) != 0)
      return "";
    at_ += header.size();
    Function main;
    // The main function's upvalues are made by the loader, not captured.
    ReadFunction(0, &main);
    return problem_;
  }

private:
  size_t Left() const {
    return static_cast<size_t>(end_ - at_);
  }

  bool Fail(const std::string &why) {
    if (problem_.empty())
      problem_ = why;
    return false;
  }

  bool Take(void *out, size_t size) {
    if (!problem_.empty())
      return false;
    if (Left() < size)
      return Fail("the chunk is truncated");
    std::memcpy(out, at_, size);
    at_ += size;
    return true;
  }

  int Int() {
    int value = 0;
    if (Take(&value, sizeof(value)) && value < 0)
      Fail("a count is negative");
    return value < 0 ? 0 : value;
  }

  uint8_t Byte() {
    uint8_t value = 0;
    Take(&value, 1);
    return value;
  }

  // A counted run of bytes; false when it is not all there.
  bool Skip(size_t count, size_t each) {
    if (!problem_.empty())
      return false;
    if (each != 0 && count > Left() / each)
      return Fail("the chunk is truncated");
    at_ += count * each;
    return true;
  }

  // A string: its size (0 for none), then that many bytes.
  bool String(bool *present) {
    size_t size = 0;
    if (!Take(&size, sizeof(size)))
      return false;
    *present = size != 0;
    return Skip(size, 1);
  }

  std::string Where(int depth, int pc, Instruction instruction) const {
    const int opcode = GET_OPCODE(instruction);
    return "function at depth " + std::to_string(depth) + ", instruction " +
           std::to_string(pc + 1) + " (" + (opcode < NUM_OPCODES ? luaP_opnames[opcode] : "?") +
           "): ";
  }

  void ReadFunction(int depth, Function *function) {
    if (depth > kMaxFunctionNesting) {
      Fail("functions are nested more than " + std::to_string(kMaxFunctionNesting) + " deep");
      return;
    }
    Int(); // line defined
    Int(); // last line defined
    const int parameters = Byte();
    const bool vararg = Byte() != 0;
    const int stack = Byte();
    if (parameters > stack)
      Fail("a function has more parameters than registers");

    const int codeSize = Int();
    const char *code = at_;
    Skip(static_cast<size_t>(codeSize), sizeof(Instruction));

    const int constantCount = Int();
    for (int i = 0; i < constantCount && problem_.empty(); ++i) {
      switch (Byte()) {
      case LUA_TNIL:
        break;
      case LUA_TBOOLEAN:
        Byte();
        break;
      case LUA_TNUMBER:
        Skip(1, sizeof(lua_Number));
        break;
      case LUA_TSTRING: {
        bool present = false;
        if (String(&present) && !present)
          Fail("a string constant has no text");
        break;
      }
      default:
        Fail("a constant is of no known type");
      }
    }

    const int childCount = Int();
    std::vector<Function> children;
    for (int i = 0; i < childCount && problem_.empty(); ++i) {
      children.emplace_back();
      ReadFunction(depth + 1, &children.back());
    }

    const int upvalueCount = Int();
    // A closure counts its upvalues in a byte: past it the collector and the
    // upvalues' owner would see fewer than the code reaches.
    if (upvalueCount > kMaxUpvalues)
      Fail("a function has " + std::to_string(upvalueCount) + " upvalues, more than the " +
           std::to_string(kMaxUpvalues) + " that Lua allows");
    for (int i = 0; i < upvalueCount && problem_.empty(); ++i) {
      const uint8_t inStack = Byte();
      const uint8_t index = Byte();
      function->upvalues.push_back({inStack, index});
    }

    bool present = false;
    String(&present); // source
    const int lineCount = Int();
    Skip(static_cast<size_t>(lineCount), sizeof(int));
    if (lineCount != 0 && lineCount != codeSize)
      Fail("the line information does not match the code");
    const int localCount = Int();
    for (int i = 0; i < localCount && problem_.empty(); ++i) {
      // Lua's messages name a local by this name, which they read without
      // asking whether it is there.
      if (String(&present) && !present)
        Fail("a local variable has no name");
      Int();
      Int();
    }
    // The loader stores one name for each of these into the upvalues that
    // it allocated, without comparing the counts.
    const int upvalueNameCount = Int();
    if (upvalueNameCount > upvalueCount)
      Fail("there are more upvalue names than upvalues");
    for (int i = 0; i < upvalueNameCount && problem_.empty(); ++i)
      String(&present);
    if (!problem_.empty())
      return;

    // A CLOSURE of a nested function captures registers of this function's
    // frame or this function's own upvalues.
    for (const Function &child : children)
      for (const Upvalue &upvalue : child.upvalues) {
        if (upvalue.inStack && upvalue.index >= stack) {
          Fail("a function captures a register beyond its parent's");
          return;
        }
        if (!upvalue.inStack && upvalue.index >= upvalueCount) {
          Fail("a function captures an upvalue that its parent does not have");
          return;
        }
      }

    std::vector<Instruction> instructions(static_cast<size_t>(codeSize));
    if (codeSize > 0)
      std::memcpy(instructions.data(), code, instructions.size() * sizeof(Instruction));
    CheckCode(depth, instructions, vararg, stack, constantCount, childCount, upvalueCount);
  }

  void CheckCode(int depth, const std::vector<Instruction> &code, bool vararg, int stack,
                 int constantCount, int childCount, int upvalueCount) {
    const int size = static_cast<int>(code.size());
    if (size == 0 || GET_OPCODE(code.back()) != OP_RETURN) {
      Fail("a function does not end in a return");
      return;
    }
    for (int pc = 0; pc < size && problem_.empty(); ++pc) {
      const Instruction i = code[static_cast<size_t>(pc)];
      const int op = GET_OPCODE(i);
      const int a = GETARG_A(i), b = GETARG_B(i), c = GETARG_C(i);
      // Written only for a failure: written for every instruction, it would
      // cost more than the rest of the check, in one step that the clock
      // does not see.
      const auto where = [&] { return Where(depth, pc, i); };
      auto registers = [&](int first, int count) {
        return count <= 0 || first + count <= stack ||
               Fail(where() + "register " + std::to_string(first + count - 1) +
                    " beyond the function's " + std::to_string(stack));
      };
      auto reg = [&](int r) { return registers(r, 1); };
      auto constant = [&](int k) {
        return k < constantCount || Fail(where() + "constant " + std::to_string(k) +
                                         " beyond the function's " + std::to_string(constantCount));
      };
      auto rk = [&](int x) { return ISK(x) ? constant(INDEXK(x)) : reg(x); };
      auto upvalue = [&](int u) {
        return u < upvalueCount || Fail(where() + "upvalue " + std::to_string(u) +
                                        " beyond the function's " + std::to_string(upvalueCount));
      };
      // An EXTRAARG is a part of the instruction before it, never run on its
      // own: no jump lands on it.
      auto target = [&](int to) {
        return ((to >= 0 && to < size) || Fail(where() + "a jump out of the function")) &&
               (GET_OPCODE(code[static_cast<size_t>(to)]) != OP_EXTRAARG ||
                Fail(where() + "a jump onto an EXTRAARG"));
      };
      auto followedBy = [&](OpCode next) {
        return (pc + 1 < size && GET_OPCODE(code[static_cast<size_t>(pc + 1)]) == next) ||
               Fail(where() + "not followed by " + luaP_opnames[next]);
      };
      // The instructions that leave the stack's top open after their results,
      // which start at their own register, and those that take them: the
      // values from just above their own register up to the top (a return:
      // from its own register). A taker whose register lay at or above the
      // first result would count fewer than none, and overwrite or start a
      // frame past what the stack holds.
      auto opensTop = [&](Instruction x) {
        const int o = GET_OPCODE(x);
        return (o == OP_CALL && GETARG_C(x) == 0) || o == OP_TAILCALL ||
               (o == OP_VARARG && GETARG_B(x) == 0);
      };
      auto takesTop = [&](Instruction x) {
        const int o = GET_OPCODE(x);
        return (o == OP_CALL || o == OP_TAILCALL || o == OP_RETURN || o == OP_SETLIST) &&
               GETARG_B(x) == 0;
      };
      if (opensTop(i) && !(pc + 1 < size && takesTop(code[static_cast<size_t>(pc + 1)])))
        Fail(where() + "its results are not taken by the next instruction");
      if (takesTop(i) && !(pc > 0 && opensTop(code[static_cast<size_t>(pc - 1)])))
        Fail(where() + "it takes results that the previous instruction did not give");
      if (takesTop(i) && pc > 0 && opensTop(code[static_cast<size_t>(pc - 1)])) {
        const int first = GETARG_A(code[static_cast<size_t>(pc - 1)]);
        if (op == OP_RETURN ? a > first : a >= first)
          Fail(where() + "its own register " + std::to_string(a) +
               (op == OP_RETURN ? " lies above the results it returns (from "
                                : " lies at or above the results it takes (from ") +
               std::to_string(first) + ")");
      }

      switch (op) {
      case OP_MOVE:
      case OP_UNM:
      case OP_NOT:
      case OP_LEN:
        reg(a) && reg(b);
        break;
      case OP_LOADK:
        reg(a) && constant(GETARG_Bx(i));
        break;
      case OP_LOADKX:
        reg(a) && followedBy(OP_EXTRAARG) && constant(GETARG_Ax(code[static_cast<size_t>(pc + 1)]));
        break;
      case OP_LOADBOOL:
        reg(a) && (c == 0 || target(pc + 2));
        break;
      case OP_LOADNIL:
        registers(a, b + 1);
        break;
      case OP_GETUPVAL:
        reg(a) && upvalue(b);
        break;
      case OP_GETTABUP:
        reg(a) && upvalue(b) && rk(c);
        break;
      case OP_GETTABLE:
        reg(a) && reg(b) && rk(c);
        break;
      case OP_SETTABUP:
        upvalue(a) && rk(b) && rk(c);
        break;
      case OP_SETUPVAL:
        reg(a) && upvalue(b);
        break;
      case OP_SETTABLE:
        reg(a) && rk(b) && rk(c);
        break;
      case OP_NEWTABLE:
        // The sizes are floating-point bytes: beyond 2^30 they overflow an int.
        reg(a) && (((b >> 3) & 0x1f) <= 28 || Fail(where() + "a table too large")) &&
            (((c >> 3) & 0x1f) <= 28 || Fail(where() + "a table too large"));
        break;
      case OP_SELF:
        registers(a, 2) && reg(b) && rk(c);
        break;
      case OP_ADD:
      case OP_SUB:
      case OP_MUL:
      case OP_DIV:
      case OP_MOD:
      case OP_POW:
        reg(a) && rk(b) && rk(c);
        break;
      case OP_CONCAT:
        reg(a) && (b < c || Fail(where() + "fewer than two values to join")) && reg(c);
        break;
      case OP_JMP:
        registers(0, a) && target(pc + 1 + GETARG_sBx(i));
        break;
      case OP_EQ:
      case OP_LT:
      case OP_LE:
        rk(b) && rk(c) && followedBy(OP_JMP) && target(pc + 2);
        break;
      case OP_TEST:
        reg(a) && followedBy(OP_JMP) && target(pc + 2);
        break;
      case OP_TESTSET:
        reg(a) && reg(b) && followedBy(OP_JMP) && target(pc + 2);
        break;
      case OP_CALL:
        reg(a) && registers(a, b) && registers(a, c - 1);
        break;
      case OP_TAILCALL:
        // Its results are the caller's: C is always 0.
        reg(a) && registers(a, b) && (c == 0 || Fail(where() + "results counted in a tail call"));
        break;
      case OP_RETURN:
        // The values R(A) up to R(A+B-2), or up to the top; either way the
        // top ends at most at the frame's end.
        (a + (b > 0 ? b - 1 : 0) <= stack ||
         Fail(where() + "values beyond the function's " + std::to_string(stack) + " registers"));
        break;
      case OP_FORLOOP:
        registers(a, 4) && target(pc + 1 + GETARG_sBx(i));
        break;
      case OP_FORPREP:
        registers(a, 3) && target(pc + 1 + GETARG_sBx(i));
        break;
      case OP_TFORCALL:
        registers(a, 6) && registers(a, 3 + c) && followedBy(OP_TFORLOOP);
        break;
      case OP_TFORLOOP:
        registers(a, 2) && target(pc + 1 + GETARG_sBx(i));
        break;
      case OP_SETLIST: {
        if (!registers(a, b + 1))
          break;
        if (c == 0) {
          // The block number, times the entries a block holds, must fit an int.
          if (followedBy(OP_EXTRAARG)) {
            const int block = GETARG_Ax(code[static_cast<size_t>(pc + 1)]);
            if (block < 1 || block > (INT_MAX - MAXARG_B) / LFIELDS_PER_FLUSH)
              Fail(where() + "a list block out of range");
          }
        }
        break;
      }
      case OP_CLOSURE:
        reg(a) && (GETARG_Bx(i) < childCount || Fail(where() + "a function that is not there"));
        break;
      case OP_VARARG:
        (vararg || Fail(where() + "varargs in a function that takes none")) && reg(a) &&
            registers(a, b - 1);
        break;
      case OP_EXTRAARG: {
        const Instruction before = pc > 0 ? code[static_cast<size_t>(pc - 1)] : 0;
        (GET_OPCODE(before) == OP_LOADKX ||
         (GET_OPCODE(before) == OP_SETLIST && GETARG_C(before) == 0) ||
         Fail(where() + "an EXTRAARG of no LOADKX or SETLIST"));
        break;
      }
      default:
        Fail(where() + "not an instruction of Lua 5.2");
      }
    }
  }

  const char *at_;
  const char *end_;
  std::string problem_;
};

} // namespace

std::string CheckPrecompiledChunk(const char *bytes, size_t size) {
  return Checker(bytes, size).Check();
}
