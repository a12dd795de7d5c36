#include "material/Material.h"

#include "graphics/ErrorBox.h"
#include "graphics/GraphicsState.h"
#include "graphics/ReleaseAndClear.h"
#include "material/ChunkCheck.h"
#include "material/ColorRounding.h"
#include "material/MaterialState.h"
#include "material/Shaders.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

lua_State *s_luaState = nullptr;

namespace {

const char kMaterialPath[] = "data/DefaultMaterial.mat.lua";

// Stands between the state and the allocator that luaL_newstate installed:
// counts what the state holds and refuses growth past the cap, and hands
// everything else on.
struct CappedAllocator {
  lua_Alloc allocate;
  void *userData;
  size_t held;
};
CappedAllocator s_allocator = {};

// What is left of the run's budget; the count hook spends it.
struct RunBudget {
  long instructionsLeft;
  LARGE_INTEGER start;
  double secondsPerCount;
};
RunBudget s_budget = {};

// Instructions between two looks at the budget. No instruction is slow for
// long on its own once strings are capped: the slowest, comparing two
// strings of zeros at the cap, takes some 30 ms, so that a run is stopped
// within a fifth of a second of its bound. A look costs about a hundred
// nanoseconds, a few nanoseconds for each instruction.
const int kHookInterval = 20;

// What the material table gives. It lives outside the protected call that
// fills it, and the paths are copies, so nothing points into the Lua state
// once the table has been read.
struct MaterialFields {
  bool hasVertexShaderPath = false;
  std::string vertexShaderPath;
  bool hasFragmentShaderPath = false;
  std::string fragmentShaderPath;
  bool hasColor = false;
  int color[3] = {255, 255, 255};
};

void *AllocateWithinCap(void *userData, void *block, size_t oldSize, size_t newSize) {
  CappedAllocator *allocator = static_cast<CappedAllocator *>(userData);
  // Without a block, oldSize tells the kind of object to be made, not a size.
  const size_t oldBytes = block ? oldSize : 0;
  // A string is made in one piece, of its whole length (short and long
  // strings both have LUA_TSTRING as their base type).
  if (!block && (oldSize & 0x0F) == LUA_TSTRING && newSize > kMaterialStringCap)
    return nullptr;
  if (newSize > oldBytes && (allocator->held >= kMaterialMemoryCap ||
                             newSize - oldBytes > kMaterialMemoryCap - allocator->held))
    return nullptr;
  void *result = allocator->allocate(allocator->userData, block, oldSize, newSize);
  if (result != nullptr || newSize == 0)
    allocator->held = allocator->held - std::min(allocator->held, oldBytes) + newSize;
  return result;
}

// From here on the state cannot hold more than the cap.
void CapTheMemory(lua_State *state) {
  s_allocator.allocate = lua_getallocf(state, &s_allocator.userData);
  // What the new state holds already, as Lua counts it.
  s_allocator.held = static_cast<size_t>(lua_gc(state, LUA_GCCOUNT, 0)) * 1024 +
                     static_cast<size_t>(lua_gc(state, LUA_GCCOUNTB, 0));
  lua_setallocf(state, AllocateWithinCap, &s_allocator);
}

// One decimal: "2.0", "2.3".
std::string FormatSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f", seconds);
  return text;
}

double SecondsSinceTheRunBegan() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart - s_budget.start.QuadPart) * s_budget.secondsPerCount;
}

// The count hook: raises the error that ends a runaway run, naming the line
// it had reached and how long it had run.
void SpendTheBudget(lua_State *state, lua_Debug *where) {
  s_budget.instructionsLeft -= kHookInterval;
  const bool outOfInstructions = s_budget.instructionsLeft <= 0;
  const double seconds = SecondsSinceTheRunBegan();
  if (!outOfInstructions && seconds <= kMaterialSecondsBudget)
    return;
  if (outOfInstructions)
    lua_pushfstring(state, "%d million instructions",
                    static_cast<int>(kMaterialInstructionBudget / 1000000));
  else
    lua_pushfstring(state, "%s s", FormatSeconds(seconds).c_str());
  lua_getinfo(state, "Sl", where);
  lua_pushfstring(state,
                  "%s:%d: stopped after %s:\na material file must return its table without "
                  "running so long",
                  where->short_src, where->currentline, lua_tostring(state, -1));
  lua_error(state);
}

void StartTheBudget(lua_State *state) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  s_budget.secondsPerCount = 1.0 / static_cast<double>(frequency.QuadPart);
  QueryPerformanceCounter(&s_budget.start);
  s_budget.instructionsLeft = kMaterialInstructionBudget;
  lua_sethook(state, SpendTheBudget, LUA_MASKCOUNT, kHookInterval);
}

void ShowLuaError(lua_State *state) {
  const char *message = lua_tostring(state, -1);
  const std::string text = std::string("Failed to read the material file ") + kMaterialPath +
                           ":\n" + FitForABox(message ? message : "(an error without a message)");
  ShowErrorBox(text.c_str(), "No Material");
}

std::string WorkingDirectory() {
  char directory[MAX_PATH * 4];
  const DWORD length = GetCurrentDirectoryA(sizeof(directory), directory);
  if (length == 0 || length >= sizeof(directory))
    return "(a folder whose name could not be read)";
  return std::string(directory, length);
}

struct FileCloser {
  void operator()(std::FILE *file) const {
    std::fclose(file);
  }
};

// The material file's bytes, read in full but never past the cap: an honest
// material is a few hundred bytes, and a huge one would otherwise hold the
// program for as long as Lua took to parse it, with no budget looking.
// False, with the reason, when it cannot be opened or read or is too large.
bool ReadMaterialFile(std::string *bytes, std::string *why) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(kMaterialPath, "rb"));
  if (!file) {
    const int error = errno;
    *why = std::string("cannot open ") + kMaterialPath + ": " + std::strerror(error) +
           "\nin the folder " + WorkingDirectory();
    return false;
  }
  // A regular file tells its size at once; a pipe or a device is read up to
  // one byte past the cap.
  long long size = -1;
  if (std::fseek(file.get(), 0, SEEK_END) == 0) {
    size = _ftelli64(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
  }
  const auto tooLarge = [&](const std::string &howLarge) {
    *why = std::string(kMaterialPath) + " is " + howLarge + ", more than the " +
           std::to_string(kMaterialFileCap) + " bytes that a material file may have";
    return false;
  };
  if (size > static_cast<long long>(kMaterialFileCap))
    return tooLarge(std::to_string(size) + " bytes");
  bytes->clear();
  char buffer[16384];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file.get())) > 0) {
    bytes->append(buffer, got);
    if (bytes->size() > kMaterialFileCap)
      return tooLarge("larger than that");
  }
  if (std::ferror(file.get())) {
    *why = std::string("cannot read ") + kMaterialPath + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// Where the chunk begins, as luaL_loadfile reads a file: after a UTF-8 byte
// order mark, and with a first line that starts with '#' left out (its line
// break kept, so that line numbers stay true).
size_t ChunkStart(const std::string &bytes) {
  size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  if (start < bytes.size() && bytes[start] == '#') {
    const size_t lineEnd = bytes.find('\n', start);
    start = lineEnd == std::string::npos ? bytes.size() : lineEnd;
  }
  return start;
}

struct ChunkReader {
  const char *data;
  size_t size;
};

const char *ReadChunk(lua_State *, void *data, size_t *size) {
  ChunkReader *reader = static_cast<ChunkReader *>(data);
  *size = reader->size;
  reader->size = 0;
  return *size ? reader->data : nullptr;
}

// Loads the file as a function on the stack; false with Lua's message, or
// ours, on the stack instead.
bool LoadMaterialChunk(lua_State *state) {
  std::string bytes, why;
  if (!ReadMaterialFile(&bytes, &why)) {
    lua_pushstring(state, why.c_str());
    return false;
  }
  const size_t start = ChunkStart(bytes);
  const char *chunk = bytes.data() + start;
  const size_t size = bytes.size() - start;
  if (size > 0 && chunk[0] == LUA_SIGNATURE[0]) {
    const std::string damage = CheckPrecompiledChunk(chunk, size);
    if (!damage.empty()) {
      lua_pushfstring(state, "%s: damaged precompiled chunk:\n%s", kMaterialPath, damage.c_str());
      return false;
    }
  }
  ChunkReader reader = {chunk, size};
  const std::string name = std::string("@") + kMaterialPath;
  return lua_load(state, ReadChunk, &reader, name.c_str(), nullptr) == LUA_OK;
}

// The table readers, for the table at the top of the Lua stack; each leaves
// the stack as it found it, or raises a Lua error.

// The text under the key, copied; false when there is none (a number counts
// as its text).
bool GetStringField(lua_State *state, const char *key, std::string *text) {
  lua_pushstring(state, key);
  lua_gettable(state, -2);
  const char *value = lua_tostring(state, -1);
  // Copied before the pop: a number converted to text is held by nothing else.
  // A copy that fails becomes a Lua error once the exception is over: no C++
  // exception may unwind through Lua's own frames.
  bool copied = true;
  if (value) {
    try {
      text->assign(value);
    } catch (...) {
      copied = false;
    }
  }
  lua_pop(state, 1);
  if (!copied)
    return luaL_error(state, "not enough memory to copy the text of \"%s\"", key);
  return value != nullptr;
}

// Up to three entries of "color", rounded; false when there is no "color".
bool GetColorField(lua_State *state, int color[3]) {
  lua_pushstring(state, "color");
  lua_gettable(state, -2);
  if (lua_isnil(state, -1)) {
    lua_pop(state, 1);
    return false;
  }
  if (!lua_istable(state, -1))
    return luaL_error(state, "\"color\" must be a table, not a %s value", luaL_typename(state, -1));
  const int length = luaL_len(state, -1);
  // The colour has three components; entries past the third are ignored.
  for (int i = 1; i <= length && i <= 3; ++i) {
    lua_pushinteger(state, i);
    lua_gettable(state, -2);
    int isNumber = 0;
    const lua_Number value = lua_tonumberx(state, -1, &isNumber);
    color[i - 1] = isNumber ? RoundColorComponent(value) : 0;
    lua_pop(state, 1);
  }
  lua_pop(state, 1);
  return true;
}

// Runs inside lua_pcall with (fields, material table) as its arguments, so
// that any Lua error while the table is read comes back as a status. It keeps
// no C++ object of its own that a Lua error could skip.
int ReadMaterialTable(lua_State *state) {
  MaterialFields *fields = static_cast<MaterialFields *>(lua_touserdata(state, 1));
  if (!lua_istable(state, 2))
    return luaL_error(state, "the file must return a table, not a %s value",
                      luaL_typename(state, 2));
  fields->hasVertexShaderPath = GetStringField(state, "vs_path", &fields->vertexShaderPath);
  fields->hasFragmentShaderPath = GetStringField(state, "ps_path", &fields->fragmentShaderPath);
  fields->hasColor = GetColorField(state, fields->color);
  return 0;
}

void ReportMissingPath(const char *key, const char *caption) {
  const std::string text =
      std::string("The material file ") + kMaterialPath + " gives no text for \"" + key + "\"";
  ShowErrorBox(text.c_str(), caption);
}

// Runs the file and reads its table into the fields; false after the one box
// that quotes Lua's error. Either way the stack is left as it was found:
// whatever else the file returned would otherwise stay there, out of the
// collector's reach, for the life of the state.
bool RunMaterialFile(lua_State *state, MaterialFields *fields) {
  const int base = lua_gettop(state);
  if (!LoadMaterialChunk(state) || lua_pcall(state, 0, LUA_MULTRET, 0) != LUA_OK) {
    ShowLuaError(state);
    lua_settop(state, base);
    return false;
  }
  // The last value the file returned is the material table.
  const int top = lua_gettop(state);
  lua_pushcfunction(state, ReadMaterialTable);
  lua_pushlightuserdata(state, fields);
  if (top > base)
    lua_pushvalue(state, top);
  else
    lua_pushnil(state);
  const bool read = lua_pcall(state, 2, 0, 0) == LUA_OK;
  if (!read)
    ShowLuaError(state);
  lua_settop(state, base);
  return read;
}

} // namespace

Material::~Material() {
  ReleaseAndClear(vertexShader);
  ReleaseAndClear(fragmentShader);
}

int RoundColorComponent(double value) {
  if (std::isnan(value))
    return 0;
  if (value >= 2147483647.5)
    return INT32_MAX;
  if (value <= -2147483648.5)
    return INT32_MIN;
  // floor and the subtraction are exact, so the result does not depend on
  // the floating-point unit's rounding mode.
  const double below = std::floor(value);
  const double fraction = value - below;
  double rounded = below;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0))
    rounded = below + 1.0;
  return static_cast<int>(rounded);
}

void LoadMaterial() {
  Material *material = s_material;
  if (s_luaState == nullptr) {
    // No library is opened: the file runs with an empty global table.
    s_luaState = luaL_newstate();
    if (s_luaState == nullptr) {
      const std::string text =
          std::string("Lua could not start to read the material file ") + kMaterialPath;
      ShowErrorBox(text.c_str(), "No Material");
      return;
    }
    CapTheMemory(s_luaState);
  }
  lua_State *state = s_luaState;

  MaterialFields fields;
  StartTheBudget(state);
  const bool read = RunMaterialFile(state, &fields);
  lua_sethook(state, nullptr, 0, 0);
  // Nothing points into the state any more, and no Lua runs after this:
  // whatever the file left behind, a runaway's garbage included, goes now
  // rather than staying for the life of the process.
  lua_gc(state, LUA_GCCOLLECT, 0);
  if (!read)
    return;

  if (fields.hasFragmentShaderPath)
    LoadFragmentShader(fields.fragmentShaderPath.c_str(), fields.hasColor ? fields.color : nullptr,
                       &material->fragmentShader);
  else
    ReportMissingPath("ps_path", "No Fragment Shader");

  if (fields.hasVertexShaderPath)
    LoadVertexShader(fields.vertexShaderPath.c_str(), &material->vertexShader);
  else
    ReportMissingPath("vs_path", "No Vertex Shader");
}
