#include "sandbox/MaterialRun.h"

#include "files/FileOnDisk.h"
#include "sandbox/ChunkCheck.h"

#include <algorithm>
#include <cstdio>

extern "C" {
#include <lauxlib.h>
#include <lua.h>

#include "lua/lua-look.h"
}

namespace {

// Stands between the material state and the allocator that it was made
// with: counts what the state holds, refuses growth past the memory cap and
// strings past the string cap that applies now, and hands everything else
// on. There is one material state at a time.
//
// A refusal spends the run: from then until the run ends every growth is
// refused and the collector is stopped, so that Lua raises "not enough
// memory" at once. Lua would otherwise collect in full and try again, and a
// material that keeps its heap just under the cap made each allocation a
// full collection of 64 MiB, out of the clock's reach (0.2 s between two
// looks, natively).
struct CappedAllocator {
  lua_Alloc allocate;
  void *userData;
  lua_State *state;
  size_t held;
  size_t stringCap;
  bool spent;
};

// The run under way: its clock, and what is left of its budget.
struct Run {
  MaterialClock clock;
  double start;
  long instructionsLeft;
  const char *path;
};

// The sandbox's own state, all of it: one material state at a time, and one
// run in it at a time, which the allocator, the count hook and the parser's
// looks, called by Lua with nowhere else to keep it, find here. Plain data:
// nothing of it is destroyed at exit.
struct Sandbox {
  CappedAllocator allocator;
  Run run;
};
Sandbox s_sandbox = {};

// Instructions between two looks at the budget. No instruction is slow for
// long on its own once strings are capped and compared with memcmp's
// speed: a run is stopped within a fraction of a second of its bound. A look
// costs about a hundred nanoseconds, a few nanoseconds an instruction.
const int kHookInterval = 20;

// Bytes of the file that the parser is given at a time, with a look at the
// clock before each; the parser looks from inside its long loops too.
const size_t kReadPiece = 256;

// What Lua keeps beside a string's text in the one block that holds it.
const size_t kStringHeader = 64;

void *Refuse(CappedAllocator *allocator) {
  allocator->spent = true;
  // Only sets a flag: safe from inside an allocation.
  lua_gc(allocator->state, LUA_GCSTOP, 0);
  return nullptr;
}

void *AllocateWithinCaps(void *userData, void *block, size_t oldSize, size_t newSize) {
  CappedAllocator *allocator = static_cast<CappedAllocator *>(userData);
  // Without a block, oldSize tells the kind of object to be made, not a size.
  const size_t oldBytes = block ? oldSize : 0;
  if (newSize > oldBytes && allocator->spent)
    return nullptr;
  // A string is made in one piece, of its whole length (short and long
  // strings both have LUA_TSTRING as their base type).
  if (!block && (oldSize & 0x0F) == LUA_TSTRING && newSize > allocator->stringCap)
    return Refuse(allocator);
  if (newSize > oldBytes && (allocator->held >= kMaterialMemoryCap ||
                             newSize - oldBytes > kMaterialMemoryCap - allocator->held))
    return Refuse(allocator);
  void *result = allocator->allocate(allocator->userData, block, oldSize, newSize);
  if (result != nullptr || newSize == 0)
    allocator->held = allocator->held - std::min(allocator->held, oldBytes) + newSize;
  return result;
}

CappedAllocator *CapsOf(lua_State *state) {
  void *userData = nullptr;
  return lua_getallocf(state, &userData) == AllocateWithinCaps
             ? static_cast<CappedAllocator *>(userData)
             : nullptr;
}

double Elapsed() {
  return s_sandbox.run.clock() - s_sandbox.run.start;
}

// The count hook: raises the error that ends a runaway run, naming the line
// it had reached and how long it had run.
void SpendTheBudget(lua_State *state, lua_Debug *where) {
  s_sandbox.run.instructionsLeft -= kHookInterval;
  const bool outOfInstructions = s_sandbox.run.instructionsLeft <= 0;
  const double seconds = Elapsed();
  if (!outOfInstructions && seconds <= kMaterialSecondsBudget)
    return;
  char spent[48];
  if (outOfInstructions)
    std::snprintf(spent, sizeof(spent), "%d million instructions",
                  static_cast<int>(kMaterialInstructionBudget / 1000000));
  else
    std::snprintf(spent, sizeof(spent), "%.1f s", seconds);
  lua_getinfo(state, "Sl", where);
  lua_pushfstring(state,
                  "%s:%d: stopped after %s:\na material file must return its table without "
                  "running so long",
                  where->short_src, where->currentline, spent);
  lua_error(state);
}

// Stops a parse that has run past the bound, with the error that the
// parser's own errors take (raised inside the protected parse, it comes back
// as lua_load's status).
void StopAReadPastTheBound(lua_State *state) {
  const double seconds = Elapsed();
  if (seconds <= kMaterialSecondsBudget)
    return;
  char spent[32];
  std::snprintf(spent, sizeof(spent), "%.1f s", seconds);
  lua_pushfstring(state,
                  "%s: stopped after %s of reading it:\na material file must be read and run "
                  "within %d s",
                  s_sandbox.run.path, spent, static_cast<int>(kMaterialSecondsBudget));
  lua_error(state);
}

// The parser's look from inside its own loops (lua/lua-look.h).
extern "C" void LookWhileParsing(lua_State *state) {
  StopAReadPastTheBound(state);
}

// The file's text, handed to the parser a piece at a time, with a look at
// the clock before each piece: a parse outruns the bound by no more than the
// time of one piece, or of the steps between two of the parser's own looks.
struct PieceReader {
  const char *data;
  size_t left;
};

const char *ReadPiece(lua_State *state, void *data, size_t *size) {
  PieceReader *reader = static_cast<PieceReader *>(data);
  StopAReadPastTheBound(state);
  *size = std::min(reader->left, kReadPiece);
  const char *piece = reader->data;
  reader->data += *size;
  reader->left -= *size;
  return *size ? piece : nullptr;
}

// Gives the state a new, empty global table. It allocates, so it runs
// protected.
int NewGlobals(lua_State *state) {
  lua_newtable(state);
  lua_rawseti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  return 0;
}

// Lua's error message on the top of the stack, as text.
std::string ErrorOnTop(lua_State *state) {
  const char *message = lua_tostring(state, -1);
  return message ? message : "(an error without a message)";
}

// Where the chunk begins, as luaL_loadfile reads a file: after a UTF-8 byte
// order mark and a first line that starts with '#'. For source text that
// line's break is kept, so that line numbers stay true; a precompiled chunk
// starts right after it.
size_t ChunkStart(const std::string &bytes) {
  size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  if (start < bytes.size() && bytes[start] == '#') {
    const size_t lineEnd = bytes.find('\n', start);
    start = lineEnd == std::string::npos ? bytes.size() : lineEnd;
    if (start + 1 < bytes.size() && bytes[start + 1] == LUA_SIGNATURE[0])
      ++start;
  }
  return start;
}

// Leaves the loaded file as a function on the stack, or false with why not.
bool LoadTheText(lua_State *state, const char *path, const std::string &bytes, std::string *why) {
  const size_t start = ChunkStart(bytes);
  const char *chunk = bytes.data() + start;
  const size_t size = bytes.size() - start;
  if (size > 0 && chunk[0] == LUA_SIGNATURE[0]) {
    const std::string damage = CheckPrecompiledChunk(chunk, size);
    if (!damage.empty()) {
      *why = std::string(path) + ": damaged precompiled chunk:\n" + damage;
      return false;
    }
  }
  PieceReader reader = {chunk, size};
  const std::string name = std::string("@") + path;
  // While the file is read, a string written in it may be as long as the
  // file.
  CappedAllocator *caps = CapsOf(state);
  if (caps)
    caps->stringCap = std::max(kMaterialStringCap, bytes.size() + kStringHeader);
  mygame_parselook = LookWhileParsing;
  const int status = lua_load(state, ReadPiece, &reader, name.c_str(), nullptr);
  mygame_parselook = nullptr;
  if (caps)
    caps->stringCap = kMaterialStringCap;
  if (status != LUA_OK) {
    *why = ErrorOnTop(state);
    return false;
  }
  return true;
}

struct TableRead {
  MaterialTableReader read;
  void *fields;
};

// Runs inside lua_pcall with (the read, the file's last value) as its
// arguments.
int ReadTheTable(lua_State *state) {
  const TableRead *table = static_cast<const TableRead *>(lua_touserdata(state, 1));
  lua_settop(state, 2);
  table->read(state, table->fields);
  return 0;
}

// Runs the loaded file, then the read on its last value; false with Lua's
// message on the stack.
bool RunTheFile(lua_State *state, int base, TableRead *table) {
  if (lua_pcall(state, 0, LUA_MULTRET, 0) != LUA_OK)
    return false;
  // The file may have returned more values than the C frame has room for:
  // Lua grows the frame to hold them, and the three pushes below need their
  // own room.
  const int top = lua_gettop(state);
  if (!lua_checkstack(state, 3)) {
    lua_settop(state, base);
    lua_pushliteral(state, "not enough memory");
    return false;
  }
  lua_pushcfunction(state, ReadTheTable);
  lua_pushlightuserdata(state, table);
  if (top > base)
    lua_pushvalue(state, top);
  else
    lua_pushnil(state);
  return lua_pcall(state, 2, 0, 0) == LUA_OK;
}

} // namespace

lua_State *NewMaterialState() {
  lua_State *state = luaL_newstate();
  if (state == nullptr)
    return nullptr;
  s_sandbox.allocator.allocate = lua_getallocf(state, &s_sandbox.allocator.userData);
  s_sandbox.allocator.state = state;
  s_sandbox.allocator.stringCap = kMaterialStringCap;
  s_sandbox.allocator.spent = false;
  // What the new state holds already, as Lua counts it.
  s_sandbox.allocator.held = static_cast<size_t>(lua_gc(state, LUA_GCCOUNT, 0)) * 1024 +
                             static_cast<size_t>(lua_gc(state, LUA_GCCOUNTB, 0));
  lua_setallocf(state, AllocateWithinCaps, &s_sandbox.allocator);
  return state;
}

namespace {

// The run, of the bytes given or, without them, of the file at `path`, read
// on the run's clock.
std::string RunMaterial(lua_State *state, const char *path, const std::string *given,
                        MaterialClock clock, MaterialTableReader read, void *fields) {
  s_sandbox.run.clock = clock;
  s_sandbox.run.start = clock();
  s_sandbox.run.instructionsLeft = kMaterialInstructionBudget;
  s_sandbox.run.path = path;
  const int base = lua_gettop(state);

  // Each run starts from an empty global table, whatever the runs before it
  // left in theirs (a counter, or memory up to the cap).
  lua_pushcfunction(state, NewGlobals);
  std::string why;
  bool done = lua_pcall(state, 0, 0, 0) == LUA_OK;
  std::string bytes;
  if (!done)
    why = ErrorOnTop(state);
  else if (!given)
    done = ReadFileOnDisk(path, kMaterialFileCap, "a material file", &bytes, &why);
  if (done)
    done = LoadTheText(state, path, given ? *given : bytes, &why);
  if (done) {
    lua_sethook(state, SpendTheBudget, LUA_MASKCOUNT, kHookInterval);
    TableRead table = {read, fields};
    done = RunTheFile(state, base, &table);
    lua_sethook(state, nullptr, 0, 0);
    if (!done) {
      why = ErrorOnTop(state);
    }
  }
  // Whatever the file left, a runaway's garbage and its globals included,
  // goes now rather than staying for the life of the state: the stack as it
  // was found, no global table (the registry's slot for it exists, so
  // clearing it allocates nothing), the caps whole again and a full
  // collection.
  lua_settop(state, base);
  lua_pushnil(state);
  lua_rawseti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  if (CappedAllocator *caps = CapsOf(state)) {
    caps->spent = false;
    lua_gc(state, LUA_GCRESTART, 0);
  }
  lua_gc(state, LUA_GCCOLLECT, 0);
  return why;
}

} // namespace

std::string RunMaterialFile(lua_State *state, const char *path, MaterialClock clock,
                            MaterialTableReader read, void *fields) {
  return RunMaterial(state, path, nullptr, clock, read, fields);
}

std::string RunMaterialText(lua_State *state, const char *name, const std::string &bytes,
                            MaterialClock clock, MaterialTableReader read, void *fields) {
  return RunMaterial(state, name, &bytes, clock, read, fields);
}
