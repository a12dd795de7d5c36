#include "material/Material.h"

#include "clock/Clock.h"
#include "files/FileOnDisk.h"
#include "material/MaterialLoad.h"
#include "material/Shaders.h"
#include "material/Watching.h"
#include "messages/Log.h"
#include "reload/ChangeWatch.h"
#include "shared/SharedState.h"
#include "text/WindowTitle.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

// Two threads share the watcher. Its own thread looks at the files, runs
// Lua and compiles. The device's thread makes the device's objects, since
// Direct3D 9 wants them made on the thread that owns the device.
//
// They hand a reload over through `ready`:
//   - the watcher's thread writes `result` only while `ready` is false,
//     then sets it;
//   - the device's thread reads `result` only while `ready` is true, then
//     clears it (TakeFinishedReload, once a frame: one atomic read when
//     nothing is ready).
// Once the watcher's thread runs, the Lua state is its alone.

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

// A folder that holds a watched file, and the platform's notification of a
// change in it; none when it could not be had (a folder that is not there,
// one past what a wait holds). The notification is of the folder that was
// there when it was made, whose identity it keeps: a folder deleted,
// renamed away or put back from a copy is another, which Wine never tells
// of.
struct WatchedFolder {
  std::string path;
  HANDLE notification = nullptr;
  FileIdentity identity;
};

// What the platform is asked to tell of in a folder: a file made, removed or
// renamed, written, or of another size.
const DWORD kNotifiedChanges =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;
// One wait holds the stop and as many folders as are left of its handles.
const size_t kNotifiedFolders = MAXIMUM_WAIT_OBJECTS - 1;
// While a reload waits for the device's thread, which takes it at its next
// frame, the next look comes this soon after.
const double kTakenSoonSeconds = 0.005;

// Everything the watching holds. Made when it starts; once it has stopped,
// destroyed only if its thread has ended: a thread that the stop wait gave
// up on keeps it for the rest of the process.
struct Watcher {
  HANDLE thread = nullptr;
  HANDLE stopEvent = nullptr;
  std::atomic<bool> ready{false};
  ReloadResult result;

  // The watcher's thread's own: the material it builds from, the files that
  // each of the three was last built from, the folders that hold them, and
  // when it last looked.
  MaterialFields fields;
  WatchedFiles files[kWatchedCount];
  std::vector<WatchedFolder> folders;
  bool filesChanged = true;
  double lastLook = 0.0;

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

// `told`: as WatchedFiles::Look has it.
bool Look(Watcher *watcher, double now, bool told) {
  // The last reload is not taken yet: the next waits for it.
  if (watcher->ready.load(std::memory_order_acquire) || s_closing.load())
    return false;
  watcher->lastLook = now;
  const bool material = watcher->files[kMaterialFile].Look(now, told);
  const bool vertex = watcher->files[kVertexStage].Look(now, told);
  const bool fragment = watcher->files[kFragmentStage].Look(now, told);
  if (!material && !vertex && !fragment)
    return false;
  Rebuild(watcher, material, vertex, fragment);
  // What was built may have read other files, in other folders.
  watcher->filesChanged = true;
  watcher->ready.store(true, std::memory_order_release);
  return true;
}

// When the next look is due without a notification: a change's settle
// time, or the slow look that finds what the platform does not tell of.
double NextLookAt(const Watcher *watcher) {
  if (watcher->ready.load(std::memory_order_acquire))
    return watcher->lastLook + kTakenSoonSeconds;
  double due = watcher->lastLook + kReloadLookSeconds;
  for (const WatchedFiles &files : watcher->files)
    due = std::min(due, files.DueAt());
  return due;
}

// Keeps one notification for each folder that holds a watched file, as many
// as one wait can hold. A folder that is new, or had none, gets one: it may
// exist now. A folder that is no longer the one its notification was made
// for gets a new one. A folder that holds no watched file loses its own.
void WatchFolders(Watcher *watcher) {
  std::vector<std::string> wanted;
  for (const WatchedFiles &files : watcher->files)
    for (const std::string &folder : files.Folders())
      if (std::find(wanted.begin(), wanted.end(), folder) == wanted.end())
        wanted.push_back(folder);
  std::vector<WatchedFolder> kept;
  for (WatchedFolder &folder : watcher->folders) {
    const bool still = std::find(wanted.begin(), wanted.end(), folder.path) != wanted.end();
    if (folder.notification && (!still || !(IdentityOfPath(folder.path) == folder.identity))) {
      FindCloseChangeNotification(folder.notification);
      folder.notification = nullptr;
    }
    if (still)
      kept.push_back(folder);
  }
  for (const std::string &folder : wanted) {
    auto known = std::find_if(kept.begin(), kept.end(),
                              [&](const WatchedFolder &k) { return k.path == folder; });
    if (known == kept.end())
      known = kept.insert(kept.end(), WatchedFolder{folder, nullptr, FileIdentity()});
    const size_t notified = static_cast<size_t>(std::count_if(
        kept.begin(), kept.end(), [](const WatchedFolder &k) { return k.notification; }));
    if (known->notification == nullptr && notified < kNotifiedFolders) {
      // The identity first: a folder replaced between the two is told of
      // at the next slow look.
      known->identity = IdentityOfPath(folder);
      HANDLE made =
          FindFirstChangeNotificationW(LongWidePath(folder).c_str(), FALSE, kNotifiedChanges);
      known->notification = made == INVALID_HANDLE_VALUE ? nullptr : made;
    }
  }
  watcher->folders = kept;
  watcher->filesChanged = false;
}

void CloseFolders(Watcher *watcher) {
  for (WatchedFolder &folder : watcher->folders)
    if (folder.notification)
      FindCloseChangeNotification(folder.notification);
  watcher->folders.clear();
}

// One pass of the watcher's thread: the folders brought up to date with the
// files, a wait for the stop, a notification of a change in a folder, or
// the next look's time, then a look. False once it is to stop.
bool WatchOnce(Watcher *watcher) {
  const double before = SecondsNow();
  const bool slowLook = before >= watcher->lastLook + kReloadLookSeconds;
  if (watcher->filesChanged || slowLook)
    WatchFolders(watcher);
  HANDLE handles[MAXIMUM_WAIT_OBJECTS];
  WatchedFolder *notified[MAXIMUM_WAIT_OBJECTS] = {};
  DWORD count = 0;
  handles[count++] = watcher->stopEvent;
  for (WatchedFolder &folder : watcher->folders)
    if (folder.notification && count < MAXIMUM_WAIT_OBJECTS) {
      notified[count] = &folder;
      handles[count++] = folder.notification;
    }
  // A folder without a notification may be written unseen.
  bool told = count < watcher->folders.size() + 1;
  const double wait = std::max(0.0, NextLookAt(watcher) - before);
  const DWORD woke =
      WaitForMultipleObjects(count, handles, FALSE, static_cast<DWORD>(std::ceil(wait * 1000.0)));
  if (woke == WAIT_OBJECT_0)
    return false;
  if (woke > WAIT_OBJECT_0 && woke < WAIT_OBJECT_0 + count) {
    told = true;
    // Told again of the next change; a folder whose notification fails
    // (removed, replaced) is looked at slowly until it can be had again.
    WatchedFolder *folder = notified[woke - WAIT_OBJECT_0];
    if (!FindNextChangeNotification(folder->notification)) {
      FindCloseChangeNotification(folder->notification);
      folder->notification = nullptr;
    }
  } else if (woke == WAIT_FAILED) {
    // Nothing to wait on that works: looked at slowly from now on, the stop
    // waited for alone.
    CloseFolders(watcher);
    told = true;
    if (WaitForSingleObject(watcher->stopEvent, static_cast<DWORD>(kReloadLookSeconds * 1000.0)) !=
        WAIT_TIMEOUT)
      return false;
  }
  Look(watcher, SecondsNow(), told);
  return true;
}

DWORD WINAPI WatchFiles(void *parameter) {
  Watcher *watcher = static_cast<Watcher *>(parameter);
  while (WatchOnce(watcher)) {
  }
  return 0;
}

// One file's reload outcome: logged, and kept as its standing failure, or
// that failure cleared.
void RecordOutcome(Watcher *watcher, Watched which, const std::string &failure,
                   const std::string &path) {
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
    RecordOutcome(watcher, kMaterialFile, result.failure[kMaterialFile], kMaterialPath);
  if (result.tried[kVertexStage]) {
    std::string &failure = result.failure[kVertexStage];
    if (failure.empty() && !InstallShader(&result.vertex, fields, &material->vertexShader, &why))
      failure = why;
    RecordOutcome(watcher, kVertexStage, failure, fields.vertexShaderPath);
  }
  if (result.tried[kFragmentStage]) {
    std::string &failure = result.failure[kFragmentStage];
    if (failure.empty() &&
        !InstallShader(&result.fragment, fields, &material->fragmentShader, &why))
      failure = why;
    RecordOutcome(watcher, kFragmentStage, failure, fields.fragmentShaderPath);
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
  watcher->stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (watcher->stopEvent == nullptr) {
    delete watcher;
    return false;
  }
  watcher->lastLook = SecondsNow();
  s_closing.store(false);
  s_watcher = watcher;
  return true;
}

bool LookForChanges(double seconds) {
  return s_watcher != nullptr && Look(s_watcher, seconds, true);
}

bool WaitForChangesOnce() {
  return s_watcher != nullptr && WatchOnce(s_watcher);
}

void StartWatching() {
  if (!PrepareWatching())
    return;
  Watcher *watcher = s_watcher;
  // The watcher runs Lua, whose recursions are bounded inside the program's
  // own stack: it gets as much.
  watcher->thread = CreateThread(nullptr, MYGAME_STACK_BYTES, WatchFiles, watcher,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (watcher->thread == nullptr) {
    StopWatching();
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
  }
  CloseFolders(watcher);
  CloseHandle(watcher->stopEvent);
  delete watcher;
}
