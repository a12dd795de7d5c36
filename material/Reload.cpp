#include "Material.h"

#include "MaterialState.h"
#include "Shaders.h"
#include "graphics/state/GraphicsState.h"
#include "material/files/FileOnDisk.h"
#include "material/reload/ChangeWatch.h"
#include "material/reload/ReloadTitle.h"

#include <windows.h>

#include <atomic>
#include <string>

// Two threads share this room's state. The watcher's thread looks at the
// files, runs Lua and compiles; the device's thread makes the device's
// objects, as Direct3D 9 wants them made on the thread that owns the
// device. They hand a reload over through s_ready: the watcher writes
// s_result only while s_ready is false, and the device's thread reads it
// only while it is true. s_luaState is the watcher's alone once it runs.

namespace {

// How long closing waits for a reload that is running: the material's bounds
// end a run within a fraction of a second of being told to stop, but the
// platform's compiler cannot be told.
const DWORD kStopWaitMs = 5000;

enum Part { kMaterialPart, kVertexPart, kFragmentPart, kParts };
const char *const kPartNames[kParts] = {"material", "vertex shader", "fragment shader"};

// What one reload built, for the device's thread to take.
struct ReloadResult {
  bool tried[kParts] = {};
  // The full text of each part that failed; empty for one that built.
  std::string failure[kParts];
  CompiledStage vertex;
  CompiledStage fragment;
  bool hasColor = false;
  int color[3] = {255, 255, 255};
};

HANDLE s_thread = nullptr;
HANDLE s_stopEvent = nullptr;
std::atomic<bool> s_stopping{false};
std::atomic<bool> s_ready{false};
ReloadResult s_result;

// The watcher's own: the files it watches and the material it builds from.
std::string s_paths[kParts];
ChangeWatch s_watches[kParts];
MaterialFields s_fields;

// The device's thread's own: the failure that stands for each part, the
// window's own title (read when the watching starts), which a standing
// failure is added to, and the title last set.
std::string s_standing[kParts];
std::string s_title;
std::string s_shownTitle;

// The bounded run's clock, which jumps past every bound once closing has
// begun, so that a runaway material ends at its next look.
double ReloadClock() {
  return s_stopping.load(std::memory_order_relaxed) ? 1e30 : SecondsNow();
}

void Watch(Part part, const std::string &path, const FileStamp &loaded) {
  s_paths[part] = path;
  s_watches[part].Reset(loaded);
}

// The shader paths of the material being built from, as they are now: each
// is about to be compiled, or was just before the watching began.
void WatchFields(const FileStamp &vertex, const FileStamp &fragment) {
  Watch(kVertexPart, s_fields.hasVertexShaderPath ? s_fields.vertexShaderPath : std::string(),
        vertex);
  Watch(kFragmentPart, s_fields.hasFragmentShaderPath ? s_fields.fragmentShaderPath : std::string(),
        fragment);
}

// Compiles a stage into the result, or says why it could not be.
void CompileInto(Part part, ShaderStage stage, bool hasPath, const std::string &path,
                 const char *key, CompiledStage *compiled) {
  s_result.tried[part] = true;
  std::string &failure = s_result.failure[part];
  failure.clear();
  if (!hasPath) {
    failure = MissingPathText(key);
    return;
  }
  failure = ShaderSourceProblem(path, kPartNames[part]);
  if (!failure.empty())
    return;
  if (!CompileStage(stage, path.c_str(), compiled)) {
    failure = FailureText(stage, path.c_str(), *compiled);
    compiled->ReleaseAll();
  }
}

void Rebuild(bool material, bool vertex, bool fragment) {
  for (bool &tried : s_result.tried)
    tried = false;
  if (material) {
    s_result.tried[kMaterialPart] = true;
    MaterialFields fields;
    s_result.failure[kMaterialPart] = ReadMaterial(ReloadClock, &fields);
    if (s_result.failure[kMaterialPart].empty()) {
      // Both stages are built from the new table, and the paths it names
      // are the ones watched from now on.
      s_fields = fields;
      WatchFields(StampOfFile(s_fields.vertexShaderPath.c_str()),
                  StampOfFile(s_fields.fragmentShaderPath.c_str()));
      vertex = fragment = true;
    }
  }
  if (vertex)
    CompileInto(kVertexPart, ShaderStage::kVertex, s_fields.hasVertexShaderPath,
                s_fields.vertexShaderPath, "vs_path", &s_result.vertex);
  if (fragment)
    CompileInto(kFragmentPart, ShaderStage::kFragment, s_fields.hasFragmentShaderPath,
                s_fields.fragmentShaderPath, "ps_path", &s_result.fragment);
  s_result.hasColor = s_fields.hasColor;
  for (int i = 0; i < 3; ++i)
    s_result.color[i] = s_fields.color[i];
}

bool LookAt(Part part, double now) {
  if (s_paths[part].empty())
    return false;
  return s_watches[part].Look(StampOfFile(s_paths[part].c_str()), now);
}

DWORD WINAPI WatchFiles(void *) {
  const DWORD lookMs = static_cast<DWORD>(kReloadLookSeconds * 1000.0);
  while (WaitForSingleObject(s_stopEvent, lookMs) == WAIT_TIMEOUT) {
    // The last reload is not taken yet: the next waits for it.
    if (s_ready.load(std::memory_order_acquire))
      continue;
    const double now = SecondsNow();
    const bool material = LookAt(kMaterialPart, now);
    const bool vertex = LookAt(kVertexPart, now);
    const bool fragment = LookAt(kFragmentPart, now);
    if (!material && !vertex && !fragment)
      continue;
    Rebuild(material, vertex, fragment);
    s_ready.store(true, std::memory_order_release);
  }
  return 0;
}

// The full text where a developer reads it: the debugger's output, and
// standard error when the program has one.
void Tell(const std::string &text) {
  const size_t end = text.find_last_not_of('\n');
  const std::string line = text.substr(0, end == std::string::npos ? 0 : end + 1) + "\n";
  OutputDebugStringA(line.c_str());
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error != nullptr && error != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
}

void Settle(Part part, const std::string &failure, const std::string &path) {
  if (failure.empty()) {
    s_standing[part].clear();
    Tell(std::string("Reloaded the ") + kPartNames[part] + " from " + path);
  } else {
    s_standing[part] = failure;
    Tell(failure);
  }
}

void ShowStandingFailure() {
  std::string title = s_title;
  for (int part = 0; part < kParts; ++part)
    if (!s_standing[part].empty()) {
      title = ReloadTitle(s_title.c_str(), kPartNames[part], s_standing[part]);
      break;
    }
  if (title != s_shownTitle && s_renderingWindow) {
    SetWindowTextA(s_renderingWindow, title.c_str());
    s_shownTitle = title;
  }
}

void Take() {
  Material *material = s_material;
  ReloadResult &result = s_result;
  std::string why;
  if (result.tried[kMaterialPart])
    Settle(kMaterialPart, result.failure[kMaterialPart], kMaterialPath);
  if (result.tried[kVertexPart]) {
    std::string &failure = result.failure[kVertexPart];
    if (failure.empty() && !InstallVertexShader(&result.vertex, &material->vertexShader, &why))
      failure = why;
    Settle(kVertexPart, failure, s_paths[kVertexPart]);
  }
  if (result.tried[kFragmentPart]) {
    std::string &failure = result.failure[kFragmentPart];
    if (failure.empty() &&
        !InstallFragmentShader(&result.fragment, result.hasColor ? result.color : nullptr,
                               &material->fragmentShader, &why))
      failure = why;
    Settle(kFragmentPart, failure, s_paths[kFragmentPart]);
  }
  result.vertex.ReleaseAll();
  result.fragment.ReleaseAll();
  ShowStandingFailure();
}

} // namespace

void StartWatching() {
  if (s_thread || s_material == nullptr)
    return;
  char title[256] = "";
  if (s_renderingWindow)
    GetWindowTextA(s_renderingWindow, title, sizeof(title));
  s_title = s_shownTitle = title;
  // A material that could not be read at start-up names no shader: only
  // its own file is watched until it reads.
  s_fields = s_loadedFields;
  Watch(kMaterialPart, kMaterialPath, s_loadedStamps.material);
  WatchFields(s_loadedStamps.vertex, s_loadedStamps.fragment);
  s_stopping.store(false);
  s_ready.store(false);
  s_stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (s_stopEvent == nullptr)
    return;
  // The watcher runs Lua, whose recursions are bounded inside the program's
  // own stack: it gets as much.
  s_thread = CreateThread(nullptr, MYGAME_STACK_BYTES, WatchFiles, nullptr,
                          STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (s_thread == nullptr) {
    CloseHandle(s_stopEvent);
    s_stopEvent = nullptr;
    Tell("The material and shader files are not watched: no thread could be started for it");
  }
}

void TakeFinishedReload() {
  if (!s_ready.load(std::memory_order_acquire))
    return;
  Take();
  s_ready.store(false, std::memory_order_release);
}

void StopWatching() {
  if (s_thread == nullptr)
    return;
  s_stopping.store(true);
  SetEvent(s_stopEvent);
  if (WaitForSingleObject(s_thread, kStopWaitMs) != WAIT_OBJECT_0) {
    // Still inside the compiler: the process ends around it, and what it
    // holds is left to the end of the process.
    Tell("Closing while a shader compiles: the reload is left unfinished");
    return;
  }
  CloseHandle(s_thread);
  s_thread = nullptr;
  CloseHandle(s_stopEvent);
  s_stopEvent = nullptr;
  s_result.vertex.ReleaseAll();
  s_result.fragment.ReleaseAll();
  s_ready.store(false);
  for (std::string &standing : s_standing)
    standing.clear();
  s_shownTitle = s_title;
}
