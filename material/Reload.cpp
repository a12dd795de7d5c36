#include "material/Material.h"

#include "MaterialLoad.h"
#include "Shaders.h"
#include "Watching.h"
#include "app/clock/Clock.h"
#include "graphics/shared/Log.h"
#include "graphics/shared/SharedState.h"
#include "graphics/text/WindowTitle.h"
#include "material/files/FileOnDisk.h"
#include "material/reload/ChangeWatch.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

// Two threads share the watcher. Its own thread looks at the files, runs
// Lua and compiles; the device's thread makes the device's objects, as
// Direct3D 9 wants them made on the thread that owns the device. They hand
// a reload over through `ready`: the watcher's thread writes `result` only
// while it is false, and the device's thread reads it only while it is
// true. The Lua state is the watcher's thread's alone once it runs.

namespace {

// How long closing waits for a reload that is running: the material's bounds
// end a run within a fraction of a second of being told to stop, but the
// platform's compiler cannot be told.
const DWORD kStopWaitMs = 5000;

// What is watched: the material file, and the files that each stage was
// last built from.
enum Watched { kMaterialFile, kVertexStage, kFragmentStage, kWatchedCount };
const char *const kWatchedNames[kWatchedCount] = {"material", "vertex shader", "fragment shader"};

// What one reload built, for the device's thread to take.
struct ReloadResult {
  bool tried[kWatchedCount] = {};
  // The full text of each that failed; empty for one that built.
  std::string failure[kWatchedCount];
  CompiledStage vertex;
  CompiledStage fragment;
  // The material that the stages were built from: their paths, the colour.
  MaterialFields fields;
};

// Everything the watching holds. Made when it starts; once it has stopped,
// destroyed only if its thread has ended: a thread that the stop wait gave
// up on keeps it for the rest of the process.
struct Watcher {
  HANDLE thread = nullptr;
  HANDLE stopEvent = nullptr;
  std::atomic<bool> ready{false};
  ReloadResult result;

  // The watcher's thread's own: the material it builds from, and the files
  // that each of the three was last built from.
  MaterialFields fields;
  WatchedFiles files[kWatchedCount];

  // The device's thread's own: the failure that stands for each, the
  // window's own title (read when the watching starts), which a standing
  // failure is added to, and the title last set.
  std::string standing[kWatchedCount];
  std::string title;
  std::string shownTitle;
};
Watcher *s_watcher = nullptr;

// Closing has begun. Apart from the watcher, which its thread may outlive.
std::atomic<bool> s_closing{false};

// The bounded run's clock, which jumps past every bound once closing has
// begun, so that a runaway material ends at its next look, and one that
// starts then ends at its first.
double ReloadClock() {
  return s_closing.load(std::memory_order_relaxed) ? 1e30 : SecondsNow();
}

// Compiles a stage into the result, or says why it could not be, and
// watches what the compile read.
void CompileInto(Watcher *watcher, Watched which, ShaderStage stage, CompiledStage *compiled) {
  const bool vertex = stage == ShaderStage::kVertex;
  const bool hasPath =
      vertex ? watcher->fields.hasVertexShaderPath : watcher->fields.hasFragmentShaderPath;
  const std::string &path =
      vertex ? watcher->fields.vertexShaderPath : watcher->fields.fragmentShaderPath;
  std::string &failure = watcher->result.failure[which];
  watcher->result.tried[which] = true;
  failure.clear();
  if (!hasPath) {
    failure = MissingPathText(vertex ? "vs_path" : "ps_path");
    watcher->files[which].Reset({});
    return;
  }
  if (!CompileStage(stage, path, compiled)) {
    failure = FailureText(stage, path, *compiled);
    compiled->ReleaseAll();
  }
  watcher->files[which].Reset(compiled->files);
}

void Rebuild(Watcher *watcher, bool material, bool vertex, bool fragment) {
  ReloadResult &result = watcher->result;
  for (bool &tried : result.tried)
    tried = false;
  if (material) {
    result.tried[kMaterialFile] = true;
    MaterialFields fields;
    result.failure[kMaterialFile] = ReadMaterial(ReloadClock, &fields);
    if (result.failure[kMaterialFile].empty()) {
      // Both stages are built from the new table, and what they read is
      // watched from now on.
      watcher->fields = fields;
      vertex = fragment = true;
    }
  }
  if (vertex && !s_closing.load())
    CompileInto(watcher, kVertexStage, ShaderStage::kVertex, &result.vertex);
  if (fragment && !s_closing.load())
    CompileInto(watcher, kFragmentStage, ShaderStage::kFragment, &result.fragment);
  result.fields = watcher->fields;
}

bool Look(Watcher *watcher, double now) {
  // The last reload is not taken yet: the next waits for it.
  if (watcher->ready.load(std::memory_order_acquire) || s_closing.load())
    return false;
  const bool material = watcher->files[kMaterialFile].Look(now);
  const bool vertex = watcher->files[kVertexStage].Look(now);
  const bool fragment = watcher->files[kFragmentStage].Look(now);
  if (!material && !vertex && !fragment)
    return false;
  Rebuild(watcher, material, vertex, fragment);
  watcher->ready.store(true, std::memory_order_release);
  return true;
}

DWORD WINAPI WatchFiles(void *parameter) {
  Watcher *watcher = static_cast<Watcher *>(parameter);
  const DWORD lookMs = static_cast<DWORD>(kReloadLookSeconds * 1000.0);
  while (WaitForSingleObject(watcher->stopEvent, lookMs) == WAIT_TIMEOUT)
    Look(watcher, SecondsNow());
  return 0;
}

void Settle(Watcher *watcher, Watched which, const std::string &failure, const std::string &path) {
  if (failure.empty()) {
    watcher->standing[which].clear();
    LogLine(std::string("Reloaded the ") + kWatchedNames[which] + " from " + path);
  } else {
    watcher->standing[which] = failure;
    LogLine(failure);
  }
}

// The window's title says the first failure that stands, in the order
// material, vertex shader, fragment shader.
void ShowStandingFailure(Watcher *watcher) {
  std::string title = watcher->title;
  for (int which = 0; which < kWatchedCount; ++which)
    if (!watcher->standing[which].empty()) {
      title = WindowTitle(watcher->title.c_str(), kWatchedNames[which], watcher->standing[which]);
      break;
    }
  if (title != watcher->shownTitle && s_renderingWindow) {
    SetWindowTextA(s_renderingWindow, title.c_str());
    watcher->shownTitle = title;
  }
}

void Take(Watcher *watcher) {
  Material *material = s_material;
  ReloadResult &result = watcher->result;
  const MaterialFields &fields = result.fields;
  std::string why;
  if (result.tried[kMaterialFile])
    Settle(watcher, kMaterialFile, result.failure[kMaterialFile], kMaterialPath);
  if (result.tried[kVertexStage]) {
    std::string &failure = result.failure[kVertexStage];
    if (failure.empty() && !InstallVertexShader(&result.vertex, &material->vertexShader, &why))
      failure = why;
    Settle(watcher, kVertexStage, failure, fields.vertexShaderPath);
  }
  if (result.tried[kFragmentStage]) {
    std::string &failure = result.failure[kFragmentStage];
    if (failure.empty() &&
        !InstallFragmentShader(&result.fragment, fields.hasColor ? fields.color : nullptr,
                               &material->fragmentShader, &why))
      failure = why;
    Settle(watcher, kFragmentStage, failure, fields.fragmentShaderPath);
  }
  result.vertex.ReleaseAll();
  result.fragment.ReleaseAll();
  ShowStandingFailure(watcher);
}

} // namespace

bool PrepareWatching() {
  if (s_watcher || s_material == nullptr)
    return false;
  Watcher *watcher = new Watcher;
  char title[256] = "";
  if (s_renderingWindow)
    GetWindowTextA(s_renderingWindow, title, sizeof(title));
  watcher->title = watcher->shownTitle = title;
  // A material that could not be read at start-up names no shader: only its
  // own file is watched until it reads.
  watcher->fields = s_loaded.fields;
  watcher->files[kMaterialFile].Reset({{kMaterialPath, s_loaded.material}});
  watcher->files[kVertexStage].Reset(s_loaded.vertexFiles);
  watcher->files[kFragmentStage].Reset(s_loaded.fragmentFiles);
  s_closing.store(false);
  s_watcher = watcher;
  return true;
}

bool LookForChanges(double seconds) {
  return s_watcher != nullptr && Look(s_watcher, seconds);
}

void StartWatching() {
  if (!PrepareWatching())
    return;
  Watcher *watcher = s_watcher;
  watcher->stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // The watcher runs Lua, whose recursions are bounded inside the program's
  // own stack: it gets as much.
  if (watcher->stopEvent != nullptr)
    watcher->thread = CreateThread(nullptr, MYGAME_STACK_BYTES, WatchFiles, watcher,
                                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (watcher->thread == nullptr) {
    if (watcher->stopEvent != nullptr)
      CloseHandle(watcher->stopEvent);
    delete watcher;
    s_watcher = nullptr;
    LogLine("The material and shader files are not watched: no thread could be started for it");
  }
}

void TakeFinishedReload() {
  Watcher *watcher = s_watcher;
  if (watcher == nullptr || !watcher->ready.load(std::memory_order_acquire))
    return;
  Take(watcher);
  watcher->ready.store(false, std::memory_order_release);
}

void StopWatching() {
  Watcher *watcher = s_watcher;
  if (watcher == nullptr)
    return;
  s_watcher = nullptr;
  s_closing.store(true);
  if (watcher->thread != nullptr) {
    SetEvent(watcher->stopEvent);
    if (WaitForSingleObject(watcher->thread, kStopWaitMs) != WAIT_OBJECT_0) {
      // Still inside the compiler: the process ends around it, and the
      // watcher, which it may still write, is left to it.
      LogLine("Closing while a shader compiles: the reload is left unfinished");
      return;
    }
    CloseHandle(watcher->thread);
    CloseHandle(watcher->stopEvent);
  }
  delete watcher;
}
