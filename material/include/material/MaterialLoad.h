#pragma once

// The material room's own state and the texts that its start-up load and
// its reloads share.
//
//   s_luaState: made by the first LoadMaterial (NewMaterialState) and kept
//     for the rest of the process. Lua runs in it on one thread at a time:
//     the main thread's LoadMaterial at start-up, then only the watcher's
//     thread (Reload.cpp). The tests reach it to start over with no state,
//     or to make the collector run.
//   s_loaded: what the start-up load read, with each file's stamp from just
//     before it was read; the watcher starts from it, so that a save made
//     during the start-up is taken.

#include "fields/MaterialFields.h"
#include "files/FileOnDisk.h"
#include "sources/StageSources.h"

#include <string>
#include <vector>

struct lua_State;

extern lua_State *s_luaState;

struct LoadedMaterial {
  FileStamp material;
  // What the material gave; nothing when it could not be read.
  MaterialFields fields;
  // What each stage's compile read, the source first; nothing for a stage
  // that was not compiled.
  std::vector<StampedFile> vertexFiles;
  std::vector<StampedFile> fragmentFiles;
};
extern LoadedMaterial s_loaded;

// The material file, from the working folder.
extern const char kMaterialPath[];

// Runs the material file into `fields`, making the Lua state on the first
// call. Empty when it was read; otherwise the text of its box.
std::string ReadMaterial(double (*clock)(), MaterialFields *fields);

// The text for a material that gives no text for `key` ("vs_path").
std::string MissingPathText(const char *key);
