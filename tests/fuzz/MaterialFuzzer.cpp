// A libFuzzer target over the program's own material run
// (sandbox/MaterialRun.h): the capped read, the chunk check, the parse, the
// bounded run, the table read and the box text. It is built natively from
// the same sources, with the same Lua and its changes (material/sandbox/lua).
// One build runs under AddressSanitizer and UndefinedBehaviorSanitizer. A
// second also turns on Lua's own assertions and API checks, which report
// faults that do not crash: a frame past its top, an open call gone wrong.
//
// Each input is the material file of one run, in a Lua state of its own, on
// a thread with the program's stack (MYGAME_STACK_BYTES). Besides the
// sanitizers' reports, it fails when:
//   - the run leaves the stack or a hook behind;
//   - its box text would not fit a box;
//   - a shader path that the material names passes the loader's checks
//     (a file on disk, within its cap, no zero byte in its name) though it
//     is not such a file. The folder holds a pipe, a folder and a source
//     past its cap for the material to name.
//
// Its clock moves on at each look: 0.4 ms while the file is read, 0.02 ms
// while it runs. So a file of the cap is read in full, and a run that loops
// is stopped after some 2 million instructions, enough for a chunk of the
// cap's instructions. The real time plays no part, so a run is the same for
// its seed however loaded the machine is; an input that is slow between
// looks is for libFuzzer's timeout to report. With --real-clock the clock
// is the real time, as in the program: a step of more than 0.1 s between
// two looks is then a finding too, and the run ends by saying the longest
// step (tools/bench runs it so).
//
// Inputs that are precompiled chunks are changed as chunks, one thing at a
// time, the rest kept consistent (an instruction's field, an instruction
// more or less, a size, a constant, an upvalue, a local, a line, a nested
// function); byte flips alone do not reach the relations between three
// instructions. Anything else, and a third of the chunks, is changed byte by
// byte. Now and then an input is made long instead: one instruction, or a
// few, repeated many times in a chunk; a piece of source repeated, or
// nested in one construct many times deep; mutation, one change at a time,
// would never build such a thing.

#include "FuzzFolder.h"
#include "chunks/Chunk.h"
#include "fields/MaterialFields.h"
#include "files/FileOnDisk.h"
#include "sandbox/MaterialRun.h"
#include "sources/StageSources.h"
#include "stack/ProgramsStack.h"
#include "stock/StockLua.h"
#include "text/BoxText.h"
#include "text/Utf8.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

namespace {

const char kPath[] = "data/DefaultMaterial.mat.lua";
const char kBoxPrefix[] = "Failed to read the material file data/DefaultMaterial.mat.lua:\n";

// The clock of the runs (see above), and the longest gap between two looks.
bool s_realClock = false;
const double kReadingLook = 0.0004;
const double kRunningLook = 0.00002;
const double kLongestStep = 0.1;
// Instructions, in thousands, that a run in either Lua may take when the
// two are compared.
const long kStockBudgetThousands = 200;
// Bytes of the longest input that the two are compared on. Stock Lua keeps
// the costs of Lua's own that the program's bounds, and its parser has no
// clock to stop it: a chain of "and"s takes it a time that grows with the
// square of its length (0.4 s at 64 KiB under the sanitizers, 25 s at 620
// KiB), and the fuzzer's timeout would report stock Lua's time as the
// program's. Longer inputs are the program's alone, held to its own clock.
const size_t kStockInputBytes = 64 * 1024;
lua_State *s_state = nullptr;
double s_start = 0;
double s_looks = 0;
double s_lastLook = 0;
double s_longestStep = 0;
// Over every run, for the line that a run on the real clock ends with.
double s_longestStepOfAll = 0;

double RealSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The real time is not even looked at on the counted clock: the fuzzer's
// own code is counted in the coverage too, and a branch on a time would
// make a run differ from another of its seed.
double Clock() {
  if (!s_realClock) {
    // The run's count hook is set while the file runs, and only then.
    s_looks += lua_gethook(s_state) ? kRunningLook : kReadingLook;
    return s_looks;
  }
  const double now = RealSeconds();
  if (s_lastLook > 0)
    s_longestStep = std::max(s_longestStep, now - s_lastLook);
  s_lastLook = now;
  return now - s_start;
}

void SayTheLongestStep() {
  if (s_realClock)
    std::fprintf(stderr,
                 "material fuzzer: the longest step between two looks at the clock: %.1f ms\n",
                 s_longestStepOfAll * 1000);
}

[[noreturn]] void Fail(const std::string &why, const std::string &box = "") {
  std::fprintf(stderr, "material fuzzer: %s\n%s\n", why.c_str(), box.substr(0, 4000).c_str());
  std::abort();
}

// A font of every width from 3 to 16 pixels, by the character's first
// byte, and rows of 13: the box's text is fitted in it.
int FuzzFontWidth(const char *character, size_t, void *) {
  return 3 + static_cast<unsigned char>(character[0]) % 14;
}
const BoxFont kFuzzFont = {FuzzFontWidth, nullptr, 13};

// A box's text, fitted as the box fits it, laid out again as the box lays
// it out, by a layout of its own: the lines, each wrapped at its blanks into
// rows of the row's width. No run without blanks may be wider than a row,
// which the box would widen for; the rows together must fit the height; no
// control character but the line breaks may be left.
void CheckBox(const std::string &text) {
  const std::string box = LayOutForABox(text, kFuzzFont);
  if (box.compare(0, 15, kBoxPrefix, 15) != 0)
    Fail("a box without its start", box);
  int rows = 0;
  for (size_t start = 0; start <= box.size();) {
    size_t end = box.find('\n', start);
    if (end == std::string::npos)
      end = box.size();
    int row = 0, run = 0;
    ++rows;
    for (size_t at = start; at < end;) {
      const unsigned char byte = static_cast<unsigned char>(box[at]);
      if (byte < 0x20 || byte == 0x7F)
        Fail("a control character in a box", box);
      const size_t length = Utf8CharacterLength(box, at);
      const int width = FuzzFontWidth(&box[at], length, nullptr);
      at += length;
      if (byte == ' ') {
        row += width;
        run = 0;
      } else if (row + width <= kBoxRowWidth) {
        row += width;
        run += width;
      } else if (run + width <= kBoxRowWidth) {
        ++rows;
        row = run += width;
      } else {
        Fail("a run of a box wider than its row", box);
      }
      if (row > kBoxRowWidth) {
        ++rows;
        row = run;
      }
    }
    start = end + 1;
  }
  if (rows * kFuzzFont.rowHeight > kBoxTextHeight)
    Fail("a box of " + std::to_string(rows) + " rows", box);
}

// --- changes that understand the chunk format ------------------------------

struct Changer {
  std::mt19937 &random;
  ChunkFunction *f;

  unsigned Below(unsigned n) {
    return n ? static_cast<unsigned>(random() % n) : 0;
  }

  // The values that make the difference at a function's edges.
  int Register() {
    const int stack = f->stack;
    const int picks[] = {
        0, 1, 2, stack - 2, stack - 1, stack, stack + 1, 255, static_cast<int>(Below(256))};
    return picks[Below(sizeof(picks) / sizeof(picks[0]))] & 0xFF;
  }
  int RegisterOrConstant() {
    if (Below(2))
      return Register();
    const int count = static_cast<int>(f->constants.size());
    const int picks[] = {0, count - 1, count, count + 1, static_cast<int>(Below(256))};
    return (picks[Below(5)] & 0xFF) | BITRK;
  }
  int Count() {
    const int picks[] = {
        0, 1, 2, 3, f->stack, f->stack + 1, 255, 511, static_cast<int>(Below(512))};
    return picks[Below(sizeof(picks) / sizeof(picks[0]))] & 0x1FF;
  }
  int Offset() {
    const int size = static_cast<int>(f->code.size());
    const int picks[] = {-2, -1, 0, 1, 2, size, -size, static_cast<int>(Below(64)) - 32};
    return picks[Below(sizeof(picks) / sizeof(picks[0]))];
  }

  Instruction AnyInstruction() {
    const OpCode op = static_cast<OpCode>(Below(NUM_OPCODES + 1));
    switch (Below(4)) {
    case 0:
      return CREATE_ABx(op, Register(), Below(2) ? Below(4) : Below(MAXARG_Bx + 1));
    case 1:
      return CREATE_ABx(op, Count() & 0xFF, Offset() + MAXARG_sBx);
    case 2:
      return CREATE_Ax(op, Below(2) ? Below(4) : Below(MAXARG_Ax + 1));
    default:
      return CREATE_ABC(op, Register(), Below(2) ? RegisterOrConstant() : Count(),
                        Below(2) ? RegisterOrConstant() : Count());
    }
  }

  void EditInstruction() {
    if (f->code.empty())
      return;
    Instruction &i = f->code[Below(static_cast<unsigned>(f->code.size()))];
    switch (Below(6)) {
    case 0:
      SET_OPCODE(i, static_cast<OpCode>(Below(NUM_OPCODES + 1)));
      break;
    case 1:
      SETARG_A(i, Register());
      break;
    case 2:
      SETARG_B(i, Below(2) ? RegisterOrConstant() : Count());
      break;
    case 3:
      SETARG_C(i, Below(2) ? RegisterOrConstant() : Count());
      break;
    case 4:
      SETARG_sBx(i, Offset());
      break;
    default:
      i = AnyInstruction();
    }
  }

  // An instruction more or less, or two swapped; the line information keeps
  // its one line an instruction.
  void MoveInstructions() {
    const bool lined = f->lines.size() == f->code.size();
    const unsigned at = Below(static_cast<unsigned>(f->code.size() + 1));
    switch (Below(3)) {
    case 0:
      f->code.insert(f->code.begin() + at, AnyInstruction());
      if (lined)
        f->lines.insert(f->lines.begin() + at, 1);
      break;
    case 1:
      if (at < f->code.size()) {
        f->code.erase(f->code.begin() + at);
        if (lined)
          f->lines.erase(f->lines.begin() + at);
      }
      break;
    default:
      if (!f->code.empty())
        std::swap(f->code[Below(static_cast<unsigned>(f->code.size()))],
                  f->code[Below(static_cast<unsigned>(f->code.size()))]);
    }
  }

  void EditSizes() {
    switch (Below(3)) {
    case 0:
      f->stack = static_cast<uint8_t>(Register());
      break;
    case 1:
      f->parameters = static_cast<uint8_t>(Below(2) ? Register() : Below(4));
      break;
    default:
      f->vararg = static_cast<uint8_t>(Below(3));
    }
  }

  void EditConstant() {
    if (f->constants.empty() || Below(4) == 0) {
      f->constants.push_back(ChunkConstant::Text("k"));
      return;
    }
    ChunkConstant &k = f->constants[Below(static_cast<unsigned>(f->constants.size()))];
    switch (Below(5)) {
    case 0:
      k.type = static_cast<int>(Below(5));
      if (k.type == LUA_TLIGHTUSERDATA)
        k.type = LUA_TNUMBER;
      break;
    case 1:
      k.number = Below(2) ? static_cast<double>(random()) : k.number * -1e300;
      break;
    case 2:
      k.text = Below(2) ? std::string(Below(300), static_cast<char>(Below(256))) : "";
      break;
    case 3:
      k.withoutText = !k.withoutText;
      break;
    default:
      f->constants.pop_back();
    }
  }

  void EditUpvalues() {
    switch (Below(4)) {
    case 0:
      f->upvalues.push_back({static_cast<uint8_t>(Below(2)), static_cast<uint8_t>(Register())});
      break;
    case 1:
      if (!f->upvalues.empty())
        f->upvalues.pop_back();
      break;
    case 2:
      if (!f->upvalues.empty())
        f->upvalues[Below(static_cast<unsigned>(f->upvalues.size()))].index =
            static_cast<uint8_t>(Register());
      break;
    default:
      if (Below(2) && !f->upvalueNames.empty())
        f->upvalueNames.pop_back();
      else
        f->upvalueNames.push_back("u");
    }
  }

  void EditLocals() {
    if (f->locals.empty() || Below(3) == 0) {
      ChunkLocal local;
      local.name = "l";
      local.endPc = static_cast<int>(f->code.size());
      local.withoutName = Below(2);
      f->locals.insert(f->locals.begin() + Below(static_cast<unsigned>(f->locals.size() + 1)),
                       local);
      return;
    }
    ChunkLocal &local = f->locals[Below(static_cast<unsigned>(f->locals.size()))];
    switch (Below(4)) {
    case 0:
      local.withoutName = !local.withoutName;
      break;
    case 1:
      local.startPc = Offset();
      break;
    case 2:
      local.endPc = Offset() + static_cast<int>(f->code.size());
      break;
    default:
      f->locals.pop_back();
    }
  }

  void EditLines() {
    if (Below(2) && !f->lines.empty())
      f->lines.pop_back();
    else if (Below(2))
      f->lines.push_back(static_cast<int>(random()));
    else
      f->lines.clear();
  }

  void EditChildren(ChunkFunction &main) {
    if (!f->children.empty() && Below(2)) {
      // A nested function copied beside itself, or dropped.
      const unsigned at = Below(static_cast<unsigned>(f->children.size()));
      if (Below(2))
        f->children.push_back(f->children[at]);
      else
        f->children.erase(f->children.begin() + at);
    } else if (f != &main) {
      f->children.push_back(main.children.empty() ? ChunkFunction() : main.children[0]);
    }
  }
};

// How many times to repeat a piece, at most `most`: as often a few as tens
// or tens of thousands, so that most long inputs are quick to run and some
// are as long as they may be.
size_t Times(std::mt19937 &random, size_t most) {
  if (most == 0)
    return 0;
  const size_t scale = size_t{1} << (random() % 19);
  return 1 + random() % std::min(most, scale);
}

// A long chunk: a run of one to three instructions of a function repeated in
// place many times, the line information kept one line an instruction.
void RepeatInstructions(ChunkFunction &f, std::mt19937 &random, size_t room) {
  if (f.code.empty())
    return;
  const size_t length = 1 + random() % std::min<size_t>(3, f.code.size());
  const size_t at = random() % (f.code.size() - length + 1);
  const size_t times = Times(random, room / (length * sizeof(Instruction) * 2));
  if (times == 0)
    return;
  const std::vector<Instruction> run(f.code.begin() + at, f.code.begin() + at + length);
  const bool lined = f.lines.size() == f.code.size();
  for (size_t i = 0; i < times; ++i)
    f.code.insert(f.code.begin() + at, run.begin(), run.end());
  if (lined)
    f.lines.insert(f.lines.begin() + at, times * length, f.lines.empty() ? 1 : f.lines[at]);
}

// A long source: a piece of it repeated, or nested in one construct.
std::string Lengthen(const std::string &source, std::mt19937 &random, size_t maxSize) {
  static const char *const kNests[][2] = {{"(", ")"},
                                          {"{", "}"},
                                          {"do ", " end"},
                                          {"function() ", " end"},
                                          {"if x then ", " end"},
                                          {"while x do ", " end"},
                                          {"t[", "]"},
                                          {"not ", ""},
                                          {"-", ""},
                                          {"a .. ", ""},
                                          {"a ^ ", ""},
                                          {"f(", ")"},
                                          {"::l:: ", ""},
                                          {"goto l ", ""},
                                          {"break ", ""},
                                          {"x and ", ""}};
  if (source.empty())
    return source;
  const size_t from = random() % source.size();
  const size_t length = 1 + random() % std::min<size_t>(source.size() - from, 200);
  const std::string piece = source.substr(from, length);
  std::string lengthened = source.substr(0, from);
  const size_t room = maxSize > source.size() ? maxSize - source.size() : 0;
  if (random() % 2) {
    const size_t times = Times(random, room / length);
    for (size_t i = 0; i < times; ++i)
      lengthened += piece;
    lengthened += piece;
  } else {
    const auto &nest = kNests[random() % (sizeof(kNests) / sizeof(kNests[0]))];
    const size_t each = std::strlen(nest[0]) + std::strlen(nest[1]);
    const size_t times = Times(random, std::min<size_t>(room / each, 5000));
    for (size_t i = 0; i < times; ++i)
      lengthened += nest[0];
    lengthened += piece;
    for (size_t i = 0; i < times; ++i)
      lengthened += nest[1];
  }
  return lengthened + source.substr(from + length);
}

void Functions(ChunkFunction &f, std::vector<ChunkFunction *> *all) {
  all->push_back(&f);
  for (ChunkFunction &child : f.children)
    Functions(child, all);
}

void ChangeOneThing(ChunkFunction &main, std::mt19937 &random) {
  std::vector<ChunkFunction *> all;
  Functions(main, &all);
  Changer changer{random, all[random() % all.size()]};
  switch (random() % 10) {
  case 0:
  case 1:
  case 2:
    changer.EditInstruction();
    break;
  case 3:
    changer.MoveInstructions();
    break;
  case 4:
    changer.EditSizes();
    break;
  case 5:
    changer.EditConstant();
    break;
  case 6:
    changer.EditUpvalues();
    break;
  case 7:
    changer.EditLocals();
    break;
  case 8:
    changer.EditLines();
    break;
  default:
    changer.EditChildren(main);
  }
}

// What the folder's data/ holds besides the material: a source that may be
// read, and three things that must not be (the material's seeds name them).
const char *const kSourceOnDisk = "data/Quad.ps.hlsl";
const char *const kSourcePastItsCap = "data/Huge.ps.hlsl";
const char *const kPipe = "data/Pipe.ps.hlsl";
const char *const kFolder = "data/Folder.ps.hlsl";

// A path that the material names, looked at as the loader looks at a shader
// source: what may be read must be a file on disk within the cap, named
// without a zero byte, and what may not be has a reason that fits a box.
void CheckShaderPath(const std::string &path) {
  std::string why;
  const FileState state = CheckFileOnDisk(path, kShaderFileCap, "a shader source", &why);
  if (state == FileState::kRefused) {
    CheckBox(kBoxPrefix + why);
    return;
  }
  struct stat status;
  if (state == FileState::kOnDisk &&
      (path.find('\0') != std::string::npos || stat(path.c_str(), &status) != 0 ||
       !S_ISREG(status.st_mode) || static_cast<size_t>(status.st_size) > kShaderFileCap))
    Fail("a shader path taken for a source that may be read: " + path.substr(0, 200));
}

// One run of the material, as the program makes it.
void RunOnce() {
  s_looks = 0;
  s_lastLook = 0;
  s_longestStep = 0;
  s_start = RealSeconds();
  lua_State *state = NewMaterialState();
  if (!state)
    Fail("no Lua state");
  s_state = state;
  MaterialFields fields;
  const std::string why = RunMaterialFile(state, kPath, Clock, ReadMaterialFields, &fields);
  if (lua_gettop(state) != 0)
    Fail("the run left " + std::to_string(lua_gettop(state)) + " values on the stack");
  if (lua_gethook(state) != nullptr)
    Fail("the run left its hook");
  if (s_realClock) {
    s_longestStepOfAll = std::max(s_longestStepOfAll, s_longestStep);
    if (s_longestStep > kLongestStep)
      Fail("a step of " + std::to_string(s_longestStep) + " s between two looks at the clock");
  }
  if (!why.empty())
    CheckBox(kBoxPrefix + why);
  if (fields.hasVertexShaderPath)
    CheckShaderPath(fields.vertexShaderPath);
  if (fields.hasFragmentShaderPath)
    CheckShaderPath(fields.fragmentShaderPath);
  lua_close(state);
}

// The input, if it is source text, run in the program's Lua and in stock
// Lua (stock/StockLua.h), each in a state of its own with no library:
// what they did must agree, but for what is meant to differ. The code is not
// held: a generic for of more than three values is meant to make other code.
// A precompiled chunk is not run: stock Lua trusts a damaged one; nor is an
// input past kStockInputBytes.
void HoldToStockLua(const std::string &input) {
  if (input.size() > kStockInputBytes || (!input.empty() && input[0] == LUA_SIGNATURE[0]))
    return;
  const Outcome changed = RunIn(kChangedLua, input, "=input", kStockBudgetThousands);
  const Outcome stock = RunIn(kStockLua, input, "=input", kStockBudgetThousands);
  const std::string difference = Difference(changed, stock, false);
  if (!difference.empty())
    Fail("the program's Lua and stock Lua differ: " + difference.substr(0, 2000), input);
}

void RunAndHoldToStockLua(const std::string &input) {
  RunOnce();
  HoldToStockLua(input);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  // libFuzzer leaves the flags that start with "--" to the target.
  for (int i = 1; i < *argc; ++i)
    if (std::strcmp((*argv)[i], "--real-clock") == 0)
      s_realClock = true;
  // A folder of this process's own, with the data/ that the run reads.
  EnterFuzzFolder("mygame-fuzz");
  std::atexit(SayTheLongestStep);
  if (mkdir("data", 0700) != 0)
    Fail("no folder to run in");
  std::FILE *source = std::fopen(kSourceOnDisk, "wb");
  std::FILE *huge = std::fopen(kSourcePastItsCap, "wb");
  if (!source || !huge || std::fputs("float4 main() : COLOR0 { return 1; }\n", source) < 0 ||
      std::fclose(source) != 0 || ftruncate(fileno(huge), 2 * kShaderFileCap) != 0 ||
      std::fclose(huge) != 0 || mkfifo(kPipe, 0600) != 0 || mkdir(kFolder, 0700) != 0)
    Fail("no shader sources to name");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::FILE *file = std::fopen(kPath, "wb");
  if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
    Fail("the material file could not be written");
  std::string input(reinterpret_cast<const char *>(data), size);
  if (!OnTheProgramsStack([&] { RunAndHoldToStockLua(input); }))
    Fail("no thread with the program's stack");
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize,
                                          unsigned int seed) {
  std::mt19937 random(seed);
  ChunkFunction main;
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  const bool chunk = ChunkReader::Read(bytes, &main);
  std::string changed;
  if (random() % 4 == 0) {
    // A long input.
    if (chunk) {
      std::vector<ChunkFunction *> all;
      Functions(main, &all);
      RepeatInstructions(*all[random() % all.size()], random, maxSize - size);
      changed = ChunkWriter::Write(main);
    } else {
      changed = Lengthen(bytes, random, maxSize);
    }
  } else {
    if (random() % 3 == 0 || !chunk)
      return LLVMFuzzerMutate(data, size, maxSize);
    ChangeOneThing(main, random);
    if (random() % 4 == 0)
      ChangeOneThing(main, random);
    changed = ChunkWriter::Write(main);
  }
  // Sometimes behind what luaL_loadfile skips: a byte order mark, a first line of '#'.
  if (random() % 16 == 0)
    changed = (random() % 2 ? "\xEF\xBB\xBF" : "#!/usr/bin/lua\n") + changed;
  if (changed.size() > maxSize)
    return LLVMFuzzerMutate(data, size, maxSize);
  std::memcpy(data, changed.data(), changed.size());
  return changed.size();
}
