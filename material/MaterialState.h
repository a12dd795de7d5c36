#pragma once

// The material room's own state and the texts that its start-up load and
// its reloads share.
//
//   s_luaState: made by the first LoadMaterial (NewMaterialState) and kept
//     for the rest of the process. Lua runs in it on one thread at a time:
//     the main thread's LoadMaterial at start-up, then only the watcher's
//     thread (Reload.cpp). The tests reach it to start over with no state,
//     or to make the collector run.
//   s_loadedFields, s_loadedStamps: what the material that LoadMaterial read
//     gave, and the stamps of the three files as they were just before each
//     was read; the watcher starts from them, so that a save made during
//     the start-up is taken.

#include "material/fields/MaterialFields.h"
#include "material/files/FileOnDisk.h"

#include <string>

struct lua_State;

extern lua_State *s_luaState;
extern MaterialFields s_loadedFields;
struct LoadedStamps {
  FileStamp material;
  FileStamp vertex;
  FileStamp fragment;
};
extern LoadedStamps s_loadedStamps;

// The material file, from the working folder.
extern const char kMaterialPath[];

// The performance counter, the program's one clock, in seconds.
double SecondsNow();

// Runs the material file into `fields`, making the Lua state on the first
// call. Empty when it was read; otherwise the text of its box.
std::string ReadMaterial(double (*clock)(), MaterialFields *fields);

// The text for a material that gives no text for `key` ("vs_path").
std::string MissingPathText(const char *key);

// Why the stage's source must not be given to the compiler (no file on
// disk, past its cap, a zero byte in its name), or empty: one that cannot be
// opened is left to the compiler, whose message names it.
std::string ShaderSourceProblem(const std::string &path, const char *stage);
