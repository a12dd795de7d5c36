/*
 * Puts fakes in the place of the Win32 functions that the program calls, through the import slots
 * and Tool Help functions defined at the end. A fake answers from the shared `state`, which a test
 * scripts beforehand and which also keeps what the program passed in; most calls are logged
 * through CallLog. Several kernel32 fakes hand the call on to the real function when no script,
 * made-up handle or known library name applies, since other code in the process needs them too.
 * Made-up handles are plain numbers that the fakes recognise by value, so a handle from one fake
 * finds its way back to the others.
 */
#include "fakes/FakeWin32.h"

#include "fakes/CallLog.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cstring>

namespace FakeWin32 {

State state;

HWND MainWindow() {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000));
}

// Stock names are small integers in pointer form, so the result can be worked out: IDI_APPLICATION
// is 0x7F00 and gives 0x9F00. Cursors start from another base, so the same number gives a
// different handle there.
HICON StockIcon(LPCSTR name) {
  return reinterpret_cast<HICON>(0x2000 + reinterpret_cast<uintptr_t>(name));
}

HCURSOR StockCursor(LPCSTR name) {
  return reinterpret_cast<HCURSOR>(0x3000 + reinterpret_cast<uintptr_t>(name));
}

// Declared ahead because the list that it clears is defined further down, in the unnamed
// namespace.
void ForgetNotifications();

void Reset() {
  // Held threads have real event handles. They must be closed before the state is replaced, as
  // that would lose the last record of them.
  for (const State::HeldThread &held : state.heldThreads)
    CloseHandle(held.handle);
  state = State();
  ForgetNotifications();
}

} // namespace FakeWin32

using FakeWin32::state;

namespace {

std::string Hex(uintptr_t value) {
  return CallLog::Handle(reinterpret_cast<const void *>(value));
}

// GetProcAddress is faked too, so the real one is asked through ntdll's
// loader, which it calls itself.
extern "C" NTSTATUS NTAPI LdrGetProcedureAddress(HMODULE module, const ANSI_STRING *name,
                                                 ULONG ordinal, void **address);

FARPROC RealGetProcAddress(HMODULE module, const char *name) {
  ANSI_STRING named;
  // The string is counted, so the length leaves out the final zero.
  named.Length = static_cast<USHORT>(std::strlen(name));
  named.MaximumLength = named.Length;
  named.Buffer = const_cast<char *>(name);
  void *address = nullptr;
  // A negative status is a failure; zero and above mean success.
  if (LdrGetProcedureAddress(module, &named, 0, &address) < 0)
    return nullptr;
  return reinterpret_cast<FARPROC>(address);
}

// The kernel32 counters are also used by the C runtime and GoogleTest, so they
// pass through to the real ones unless a test scripts them.
template <typename Function> Function RealKernel32(const char *name) {
  // Calling the function by its plain name would go through the import slot and end up in the fake
  // again. Asking the loader for the address avoids that endless recursion.
  return reinterpret_cast<Function>(
      reinterpret_cast<void *>(RealGetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

ATOM WINAPI FakeRegisterClassExA(const WNDCLASSEXA *windowClass) {
  RECORD_CALL("RegisterClassExA");
  if (state.failRegisterClass)
    return 0;
  state.classRegistered = true;
  // The structure holds a mere pointer to the class name, so the name is copied on its own in the
  // next line and outlasts the caller's buffer.
  state.registeredClass = *windowClass;
  state.registeredClassName = windowClass->lpszClassName ? windowClass->lpszClassName : "";
  // A non-zero atom tells the caller that registration worked.
  return 0xC001;
}

HICON WINAPI FakeLoadIconA(HINSTANCE instance, LPCSTR name) {
  RECORD_CALL("LoadIconA(" + Hex(reinterpret_cast<uintptr_t>(instance)) + ", " +
              Hex(reinterpret_cast<uintptr_t>(name)) + ")");
  return FakeWin32::StockIcon(name);
}

HCURSOR WINAPI FakeLoadCursorA(HINSTANCE instance, LPCSTR name) {
  RECORD_CALL("LoadCursorA(" + Hex(reinterpret_cast<uintptr_t>(instance)) + ", " +
              Hex(reinterpret_cast<uintptr_t>(name)) + ")");
  return FakeWin32::StockCursor(name);
}

HWND WINAPI FakeCreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                                int x, int y, int width, int height, HWND parent, HMENU menu,
                                HINSTANCE instance, LPVOID param) {
  RECORD_CALL("CreateWindowExA");
  // Stored before the result is chosen, so a test can look at the arguments of a failed creation
  // too. Null names are stored as empty text.
  state.windowsCreated.push_back({exStyle, className ? className : "", windowName ? windowName : "",
                                  style, x, y, width, height, parent, menu, instance, param});
  return state.failCreateWindow ? nullptr : FakeWin32::MainWindow();
}

WINBOOL WINAPI FakeShowWindow(HWND window, int command) {
  RECORD_CALL("ShowWindow(" + Hex(reinterpret_cast<uintptr_t>(window)) + ", " +
              std::to_string(command) + ")");
  return TRUE;
}

WINBOOL WINAPI FakeUpdateWindow(HWND window) {
  RECORD_CALL("UpdateWindow(" + Hex(reinterpret_cast<uintptr_t>(window)) + ")");
  return TRUE;
}

WINBOOL WINAPI FakePeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax,
                                UINT remove) {
  RECORD_CALL("PeekMessageA(" + Hex(reinterpret_cast<uintptr_t>(window)) + ", " +
              std::to_string(filterMin) + ", " + std::to_string(filterMax) + ", " +
              std::to_string(remove) + ")");
  FakeWin32::Peek next;
  // As in Windows, the quit message waits until no other message is left, which here means the end
  // of the script or a scripted gap. With a key message and then a gap scripted and quit posted,
  // the calls give the key, WM_QUIT and then FALSE for the gap, which was left in the queue.
  if (state.quitPosted && (state.peeks.empty() || state.peeks.front().empty)) {
    state.quitPosted = false;
    next = FakeWin32::Message(WM_QUIT, static_cast<WPARAM>(state.quitCode));
  } else if (!state.peeks.empty()) {
    next = state.peeks.front();
    state.peeks.pop_front();
  } else {
    // When the script has run out, the test fails and the loop gets a WM_QUIT, so that it ends
    // instead of spinning for ever.
    ADD_FAILURE() << "the message loop ran past the scripted messages";
    next = FakeWin32::Message(WM_QUIT, 0xDEAD);
  }
  if (next.empty)
    return FALSE;
  ZeroMemory(message, sizeof(*message));
  // WM_QUIT belongs to the thread and not to a window. With a null window, FakeDispatchMessageA
  // does not pass it to the window procedure.
  message->hwnd = next.message == WM_QUIT ? nullptr : FakeWin32::MainWindow();
  message->message = next.message;
  message->wParam = next.wParam;
  return TRUE;
}

WINBOOL WINAPI FakeTranslateMessage(const MSG *message) {
  RECORD_CALL("TranslateMessage(" + std::to_string(message->message) + ")");
  return FALSE;
}

LRESULT WINAPI FakeDispatchMessageA(const MSG *message) {
  RECORD_CALL("DispatchMessageA(" + std::to_string(message->message) + ")");
  // The registered procedure is called directly, so it must not be reached before a class is
  // registered or after the window is gone.
  if (message->hwnd != nullptr && state.classRegistered && !state.windowDestroyed)
    return state.registeredClass.lpfnWndProc(message->hwnd, message->message, message->wParam,
                                             message->lParam);
  return 0;
}

LRESULT WINAPI FakeDefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  RECORD_CALL("DefWindowProcA(" + Hex(reinterpret_cast<uintptr_t>(window)) + ", " +
              std::to_string(message) + ", " + std::to_string(wParam) + ", " +
              std::to_string(lParam) + ")");
  // An unusual result lets a test see that a window procedure returned what the default one gave
  // it.
  return 0x5EED;
}

WINBOOL WINAPI FakeDestroyWindow(HWND window) {
  RECORD_CALL("DestroyWindow(" + Hex(reinterpret_cast<uintptr_t>(window)) + ")");
  // As in Windows, destruction sends WM_DESTROY to the window before it goes.
  if (state.classRegistered && !state.windowDestroyed)
    state.registeredClass.lpfnWndProc(window, WM_DESTROY, 0, 0);
  // Set after the procedure has handled WM_DESTROY. From here on, a dispatched message or a second
  // DestroyWindow no longer reaches it.
  state.windowDestroyed = true;
  return TRUE;
}

VOID WINAPI FakePostQuitMessage(int exitCode) {
  RECORD_CALL("PostQuitMessage(" + std::to_string(exitCode) + ")");
  state.quitPosted = true;
  state.quitCode = exitCode;
}

int WINAPI FakeMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  RECORD_CALL(std::string("MessageBoxA(") + (caption ? caption : "") + ")");
  state.messageBoxes.push_back({owner, text ? text : "", caption ? caption : "", type});
  return IDOK;
}

SHORT WINAPI FakeGetAsyncKeyState(int key) {
  RECORD_CALL("GetAsyncKeyState(" + std::to_string(key) + ")");
  const auto found = state.keyStates.find(key);
  // A key without a script reads as up and not pressed. For a key that is down, the script needs
  // the highest bit set, which makes the value negative.
  return found == state.keyStates.end() ? 0 : found->second;
}

WINBOOL WINAPI FakeQueryPerformanceFrequency(LARGE_INTEGER *frequency) {
  // The real counter is used without a log entry, so timing by the test framework does not show up
  // among the program's calls.
  if (!state.useScriptedCounter)
    return RealKernel32<decltype(&FakeQueryPerformanceFrequency)>("QueryPerformanceFrequency")(
        frequency);
  RECORD_CALL("QueryPerformanceFrequency");
  frequency->QuadPart = state.frequency;
  return TRUE;
}

WINBOOL WINAPI FakeQueryPerformanceCounter(LARGE_INTEGER *count) {
  if (!state.useScriptedCounter)
    return RealKernel32<decltype(&FakeQueryPerformanceCounter)>("QueryPerformanceCounter")(count);
  RECORD_CALL("QueryPerformanceCounter");
  // Scripted samples are used up first, and the step then continues from the last one. Samples 100
  // and 200 with a step of 50 give 100, 200, 250, 300 and so on.
  if (state.counterSamples.empty() && state.counterStep > 0) {
    state.lastSample += state.counterStep;
    count->QuadPart = state.lastSample;
    return TRUE;
  }
  if (state.counterSamples.empty()) {
    // Without a step, reading past the samples fails the test. The call still succeeds with zero,
    // so that the caller can go on.
    ADD_FAILURE() << "the frame clock read more counter samples than were scripted";
    count->QuadPart = 0;
    return TRUE;
  }
  count->QuadPart = state.lastSample = state.counterSamples.front();
  state.counterSamples.pop_front();
  return TRUE;
}

int WINAPI FakeGetWindowTextA(HWND window, LPSTR text, int room) {
  RECORD_CALL("GetWindowTextA(" + Hex(reinterpret_cast<uintptr_t>(window)) + ")");
  if (room <= 0)
    return 0;
  // The room includes the final zero, so the title "Hello" with room for 4 gives "Hel" and the
  // length 3. The check above keeps `room - 1` from going negative.
  const int length = static_cast<int>(std::min<size_t>(state.windowTitle.size(), room - 1));
  std::memcpy(text, state.windowTitle.data(), length);
  text[length] = '\0';
  return length;
}

WINBOOL WINAPI FakeSetWindowTextA(HWND window, LPCSTR text) {
  RECORD_CALL("SetWindowTextA(" + Hex(reinterpret_cast<uintptr_t>(window)) + ")");
  state.windowTitle = text ? text : "";
  // `windowTitle` has the current title alone, while this list keeps each title in the order it
  // was set.
  state.titlesSet.push_back(state.windowTitle);
  return TRUE;
}

VOID WINAPI FakeOutputDebugStringA(LPCSTR text) {
  // Goes to its own list and leaves no entry in the call log.
  state.debugOutput.push_back(text ? text : "");
}

bool IsHeld(HANDLE handle) {
  for (const FakeWin32::State::HeldThread &held : state.heldThreads)
    if (held.handle == handle)
      return true;
  return false;
}

HANDLE WINAPI FakeCreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stack,
                               LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD flags,
                               LPDWORD id) {
  if (state.failCreateThread) {
    RECORD_CALL("CreateThread (failed)");
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The thread is not started. Its routine and parameter are kept, so a test can run the routine
  // itself at the moment it chooses, and the thread id is not written.
  if (state.holdThreads) {
    RECORD_CALL("CreateThread (held)");
    // A real handle, that nothing signals and nothing else has.
    HANDLE handle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    state.heldThreads.push_back({routine, parameter, handle});
    return handle;
  }
  // A real thread is started without a log entry.
  return RealKernel32<decltype(&FakeCreateThread)>("CreateThread")(security, stack, routine,
                                                                   parameter, flags, id);
}

DWORD WINAPI FakeWaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  // Nothing signals a held thread's handle, so a real wait without a time limit would hang. The
  // fake reports a timeout at once, whatever limit was asked for.
  if (IsHeld(handle)) {
    RECORD_CALL("WaitForSingleObject(held thread, " + std::to_string(milliseconds) + ")");
    return WAIT_TIMEOUT;
  }
  const DWORD result =
      RealKernel32<decltype(&FakeWaitForSingleObject)>("WaitForSingleObject")(handle, milliseconds);
  // Results of real waits are kept so that a test can check whether a thread had ended in time.
  state.waitResults.push_back(result);
  return result;
}

HMODULE const kDirect3d = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0xD390));
HMODULE const kD3dx = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0xD3D0));

// The library that a fake module handle stands for, or null for a real one.
const char *FakeLibrary(HMODULE module) {
  return module == kDirect3d ? "d3d9.dll" : module == kD3dx ? "d3dx9_43.dll" : nullptr;
}

HMODULE WINAPI FakeLoadLibraryA(LPCSTR name) {
  const std::string library = name ? name : "";
  // The comparison is exact: a full path or other letter case goes to the real loader.
  if (library != "d3d9.dll" && library != "d3dx9_43.dll")
    return RealKernel32<decltype(&FakeLoadLibraryA)>("LoadLibraryA")(name);
  RECORD_CALL("LoadLibraryA(" + library + ")");
  if (state.missingLibraries.count(library)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // Stands for a library that is present but does not load, with the error code that the test
  // chose. A library listed as missing as well is reported as missing, since that is checked
  // first.
  const auto unloadable = state.unloadableLibraries.find(library);
  if (unloadable != state.unloadableLibraries.end()) {
    SetLastError(unloadable->second);
    return nullptr;
  }
  return library == "d3d9.dll" ? kDirect3d : kD3dx;
}

DWORD WINAPI FakeSearchPathA(LPCSTR path, LPCSTR name, LPCSTR extension, DWORD size, LPSTR found,
                             LPSTR *part) {
  const std::string library = name ? name : "";
  if (library != "d3d9.dll" && library != "d3dx9_43.dll")
    return RealKernel32<decltype(&FakeSearchPathA)>("SearchPathA")(path, name, extension, size,
                                                                   found, part);
  RECORD_CALL("SearchPathA(" + library + ")");
  const std::string where = std::string("C:\\windows\\system32\\") + library;
  // The size must leave room for the final zero. The path of d3d9.dll has 28 characters, so a size
  // of 28 gives 0 and a size of 29 succeeds. An unloadable library is still found here, which is
  // how a caller can tell it from a missing one.
  if (state.missingLibraries.count(library) || size <= where.size())
    return 0;
  std::memcpy(found, where.c_str(), where.size() + 1);
  // Points at the file name within the path: for d3d9.dll that is 28 - 8 = 20 characters in.
  if (part)
    *part = found + where.size() - library.size();
  return static_cast<DWORD>(where.size());
}

// What a fake library's functions are: none of them is to be called.
INT_PTR WINAPI FakeLibraryFunction() {
  ADD_FAILURE() << "a function of a fake library was called";
  return 0;
}

FARPROC WINAPI FakeGetProcAddress(HMODULE module, LPCSTR name) {
  const char *library = FakeLibrary(module);
  if (library == nullptr)
    return RealGetProcAddress(module, name);
  // Looked up by name only: an ordinal's "name" is a small number.
  const std::string function = reinterpret_cast<uintptr_t>(name) >> 16 ? name : "(ordinal)";
  RECORD_CALL("GetProcAddress(" + std::string(library) + ", " + function + ")");
  // The script names a function together with its library, as in "d3d9.dll:Direct3DCreate9".
  if (state.missingFunctions.count(std::string(library) + ":" + function)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // Callers get a valid address to test against null. Calling through it fails the test.
  return &FakeLibraryFunction;
}

DWORD WINAPI FakeGetModuleFileNameA(HMODULE module, LPSTR name, DWORD size) {
  const char *library = FakeLibrary(module);
  if (library == nullptr)
    return RealKernel32<decltype(&FakeGetModuleFileNameA)>("GetModuleFileNameA")(module, name,
                                                                                 size);
  const std::string path = std::string("C:\\windows\\system32\\") + library;
  // As in FakeSearchPathA, a buffer without room for the final zero gets nothing.
  if (size <= path.size())
    return 0;
  std::memcpy(name, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

// A scripted snapshot of threads: its handle, and where the walk is.
HANDLE const kThreadSnapshot = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x5A00));
std::vector<DWORD> s_snapshot;
size_t s_snapshotAt = 0;
// Handles of the scripted threads: 0x7000 and the thread's id.
const uintptr_t kThreadHandleBase = 0x70000000;

// Thread ids take up the low 24 bits, which are masked off before the comparison. Thread 42 has
// the handle 0x7000002A, which leaves 0x70000000. FakeOpenThread keeps to the same limit.
bool IsFakeThread(HANDLE handle) {
  return (reinterpret_cast<uintptr_t>(handle) & ~uintptr_t{0xFFFFFF}) == kThreadHandleBase;
}

HANDLE WINAPI FakeCreateToolhelp32Snapshot(DWORD flags, DWORD process) {
  if (state.threadSnapshots.empty())
    return RealKernel32<decltype(&FakeCreateToolhelp32Snapshot)>("CreateToolhelp32Snapshot")(
        flags, process);
  // Each call uses up one scripted list, so a test can let threads come and go between snapshots.
  // Once the lists are used up, calls go to the real function.
  s_snapshot = state.threadSnapshots.front();
  state.threadSnapshots.pop_front();
  RECORD_CALL("CreateToolhelp32Snapshot(" + std::to_string(s_snapshot.size()) + " threads)");
  // An empty list is the script for a snapshot that fails.
  if (s_snapshot.empty())
    return INVALID_HANDLE_VALUE;
  s_snapshotAt = 0;
  return kThreadSnapshot;
}

WINBOOL WINAPI FakeThread32Next(HANDLE snapshot, LPTHREADENTRY32 entry) {
  if (snapshot != kThreadSnapshot)
    return RealKernel32<decltype(&FakeThread32Next)>("Thread32Next")(snapshot, entry);
  if (s_snapshotAt >= s_snapshot.size())
    return FALSE;
  const DWORD thread = s_snapshot[s_snapshotAt++];
  // A test can put kSelfThread in a list to stand for whichever thread does the walk; the real id
  // is filled in here. All the listed threads are reported as belonging to this process.
  entry->th32ThreadID = thread == FakeWin32::kSelfThread ? GetCurrentThreadId() : thread;
  entry->th32OwnerProcessID = GetCurrentProcessId();
  return TRUE;
}

WINBOOL WINAPI FakeThread32First(HANDLE snapshot, LPTHREADENTRY32 entry) {
  if (snapshot != kThreadSnapshot)
    return RealKernel32<decltype(&FakeThread32First)>("Thread32First")(snapshot, entry);
  // Starting over from the front lets the same snapshot be walked more than once.
  s_snapshotAt = 0;
  return FakeThread32Next(snapshot, entry);
}

HANDLE WINAPI FakeOpenThread(DWORD access, WINBOOL inherit, DWORD thread) {
  // The calling thread is real and must get a real handle. Larger ids would spill out of the 24
  // bits that IsFakeThread allows for.
  if (thread == GetCurrentThreadId() || thread > 0xFFFFFF)
    return RealKernel32<decltype(&FakeOpenThread)>("OpenThread")(access, inherit, thread);
  RECORD_CALL("OpenThread(" + std::string(access == SYNCHRONIZE ? "SYNCHRONIZE" : "other") + ", " +
              std::to_string(thread) + ")");
  return reinterpret_cast<HANDLE>(kThreadHandleBase + thread);
}

// The change notifications made: a handle each, 0x6100 and its number.
std::vector<std::string> s_notifiedFolders;
const uintptr_t kNotificationBase = 0x6100;

} // namespace

void FakeWin32::ForgetNotifications() {
  // Numbering starts again at 0x6100 afterwards, so handles from an earlier test must not be used
  // any more.
  s_notifiedFolders.clear();
}

namespace {

const std::string *NotifiedFolder(HANDLE handle) {
  // A handle below the base wraps around to a huge unsigned number, so the one comparison rejects
  // handles on both sides of the range. 0x6101 gives position 1, the second folder.
  const uintptr_t at = reinterpret_cast<uintptr_t>(handle) - kNotificationBase;
  return at < s_notifiedFolders.size() ? &s_notifiedFolders[at] : nullptr;
}

// A folder as the program named it: the long path that it gives the
// platform, read back as UTF-8, from the working folder, of forward slashes.
std::string FolderAsNamed(LPCWSTR path) {
  std::string folder;
  // A character outside ASCII becomes '?' for each UTF-16 unit. The working folder is converted in
  // the same way below, so that the two can still be compared.
  for (; path && *path; ++path)
    folder += *path < 0x80 ? static_cast<char>(*path) : '?';
  wchar_t here[MAX_PATH] = L"";
  GetCurrentDirectoryW(MAX_PATH, here);
  std::string working = "\\\\?\\";
  for (const wchar_t *at = here; *at; ++at)
    working += *at < 0x80 ? static_cast<char>(*at) : '?';
  // The closing backslash makes the prefix end at a whole folder name, so that C:\game does not
  // match C:\game2. A drive's root already has one.
  if (!working.empty() && working.back() != '\\')
    working += '\\';
  // From the working folder C:\game, the path \\?\C:\game\data\lua becomes "data/lua". A path
  // outside it keeps its full length and just has its slashes turned.
  if (folder.compare(0, working.size(), working) == 0)
    folder.erase(0, working.size());
  for (char &c : folder)
    if (c == '\\')
      c = '/';
  return folder;
}

HANDLE WINAPI FakeFindFirstChangeNotificationW(LPCWSTR path, WINBOOL subtree, DWORD filter) {
  const std::string folder = FolderAsNamed(path);
  RECORD_CALL("FindFirstChangeNotificationW(" + folder + (subtree ? ", subtree" : "") + ")");
  // The filter must be exactly these three flags, or the call fails as it does for a folder
  // scripted as unwatchable. Such folders are listed in the form that FolderAsNamed gives.
  if (state.unwatchableFolders.count(folder) ||
      filter !=
          (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE))
    return INVALID_HANDLE_VALUE;
  s_notifiedFolders.push_back(folder);
  return reinterpret_cast<HANDLE>(kNotificationBase + s_notifiedFolders.size() - 1);
}

WINBOOL WINAPI FakeFindNextChangeNotification(HANDLE handle) {
  const std::string *folder = NotifiedFolder(handle);
  if (folder == nullptr) {
    ADD_FAILURE() << "FindNextChangeNotification of a handle that the fakes did not make";
    return FALSE;
  }
  RECORD_CALL("FindNextChangeNotification(" + *folder + ")");
  // The scripted failure comes after the log entry, so the attempt to watch again can still be
  // seen.
  return !state.failRearm;
}

WINBOOL WINAPI FakeFindCloseChangeNotification(HANDLE handle) {
  const std::string *folder = NotifiedFolder(handle);
  if (folder == nullptr) {
    ADD_FAILURE() << "FindCloseChangeNotification of a handle that the fakes did not make";
    return FALSE;
  }
  RECORD_CALL("FindCloseChangeNotification(" + *folder + ")");
  // The folder stays in the list, because handles are positions in it and removing one would
  // renumber those after it.
  return TRUE;
}

DWORD WINAPI FakeWaitForMultipleObjects(DWORD count, const HANDLE *handles, WINBOOL all,
                                        DWORD milliseconds) {
  // A scripted wait takes the first handle to be the stop signal and the rest to be folders.
  // Waiting on one folder is logged as "WaitForMultipleObjects(stop, data/lua; 500 ms)", and an
  // answer of WAIT_OBJECT_0 + 1 then says that this folder changed.
  if (!state.scriptedWaits.empty()) {
    std::string waited;
    for (DWORD i = 1; i < count; ++i) {
      const std::string *folder = NotifiedFolder(handles[i]);
      waited += ", " + (folder ? *folder : std::string("?"));
    }
    RECORD_CALL("WaitForMultipleObjects(stop" + waited + (all ? "; all" : "") + "; " +
                std::to_string(milliseconds) + " ms)");
    const DWORD answer = state.scriptedWaits.front();
    state.scriptedWaits.pop_front();
    return answer;
  }
  // The count is tested first so that no handle is read from an empty array. The first handle
  // decides for the whole set.
  if (count == 0 || !IsFakeThread(handles[0]))
    return RealKernel32<decltype(&FakeWaitForMultipleObjects)>("WaitForMultipleObjects")(
        count, handles, all, milliseconds);
  RECORD_CALL("WaitForMultipleObjects(" + std::to_string(count) + ", " + (all ? "all" : "any") +
              ", " + std::to_string(milliseconds) + ")");
  // Scripted threads count as ended at once.
  return WAIT_OBJECT_0;
}

WINBOOL WINAPI FakeCloseHandle(HANDLE handle) {
  // The real CloseHandle knows nothing of these numbers, so they are dealt with here. Closing a
  // thread is logged with its id, as 0x7000002A gives "CloseHandle(thread 42)"; closing the
  // snapshot is not logged.
  if (handle == kThreadSnapshot || IsFakeThread(handle)) {
    if (IsFakeThread(handle))
      RECORD_CALL("CloseHandle(thread " +
                  std::to_string(reinterpret_cast<uintptr_t>(handle) - kThreadHandleBase) + ")");
    return TRUE;
  }
  return RealKernel32<decltype(&FakeCloseHandle)>("CloseHandle")(handle);
}

void WINAPI FakeExitProcess(UINT code) {
  // The real function does not return, so the lines below run just when a test catches the exit.
  if (!state.catchExit)
    RealKernel32<decltype(&FakeExitProcess)>("ExitProcess")(code);
  RECORD_CALL("ExitProcess(" + std::to_string(code) + ")");
  // The program does not expect ExitProcess to return. Throwing leaves its code just as surely and
  // brings the exit code to the test.
  throw FakeWin32::Exited{code};
}

HDC const kScreen = reinterpret_cast<HDC>(static_cast<uintptr_t>(0xDC00));
HFONT const kMessageFont = reinterpret_cast<HFONT>(static_cast<uintptr_t>(0xF000));
HGDIOBJ const kSystemFont = reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0xF001));

WINBOOL WINAPI FakeSystemParametersInfoW(UINT action, UINT, PVOID data, UINT) {
  RECORD_CALL("SystemParametersInfoW(" + std::to_string(action) + ")");
  if (action != SPI_GETNONCLIENTMETRICS)
    return FALSE;
  NONCLIENTMETRICSW *metrics = static_cast<NONCLIENTMETRICSW *>(data);
  metrics->lfMessageFont.lfHeight = -11;
  // FakeCreateFontIndirectW accepts this face name alone, so the program gets a font just when it
  // passes on the one reported here. Fields other than height and name keep what the caller put
  // there.
  wcscpy(metrics->lfMessageFont.lfFaceName, L"Fake Sans");
  return TRUE;
}

HDC WINAPI FakeGetDC(HWND) {
  // Contexts and fonts share this count. It is back at zero when each GetDC has its ReleaseDC and
  // each created font its DeleteObject.
  ++state.gdiHeld;
  return kScreen;
}

int WINAPI FakeReleaseDC(HWND, HDC dc) {
  if (dc != kScreen)
    ADD_FAILURE() << "ReleaseDC of a context that GetDC did not give";
  --state.gdiHeld;
  return 1;
}

HFONT WINAPI FakeCreateFontIndirectW(const LOGFONTW *font) {
  if (state.failMessageFont || font == nullptr || wcscmp(font->lfFaceName, L"Fake Sans") != 0)
    return nullptr;
  ++state.gdiHeld;
  return kMessageFont;
}

HGDIOBJ WINAPI FakeSelectObject(HDC, HGDIOBJ object) {
  // Gives the object that was selected before, without keeping track: selecting the message font
  // returns the system font, and putting that back returns the message font.
  return object == kMessageFont ? kSystemFont : kMessageFont;
}

WINBOOL WINAPI FakeDeleteObject(HGDIOBJ object) {
  if (object != kMessageFont)
    ADD_FAILURE() << "DeleteObject of an object that the fakes did not make";
  --state.gdiHeld;
  return TRUE;
}

WINBOOL WINAPI FakeGetTextMetricsW(HDC, LPTEXTMETRICW metrics) {
  ZeroMemory(metrics, sizeof(*metrics));
  metrics->tmHeight = 13;
  return TRUE;
}

WINBOOL WINAPI FakeGetTextExtentPoint32W(HDC, LPCWSTR text, int count, LPSIZE size) {
  size->cx = 0;
  size->cy = 13;
  // Widths differ by character, so a text's width cannot be had from its length: "Wit" measures 11
  // + 3 + 6 = 20. A unit outside ASCII is 12 wide.
  for (int i = 0; i < count; ++i)
    size->cx += text[i] == L'W' ? 11 : text[i] == L'i' ? 3 : text[i] < 0x80 ? 6 : 12;
  return TRUE;
}

} // namespace

// The import-table slots that the program's calls go through. Defining them
// here keeps the linker from taking the import library's entries.
#define FAKE_IMPORT(name) decltype(&Fake##name) __imp_##name = &Fake##name

extern "C" {
// C linkage keeps the slot names free of C++ mangling, as imported calls look for them. Calls made
// in this file go through the slots too. A further fake needs a function with the Fake prefix and
// a line here.
FAKE_IMPORT(RegisterClassExA);
FAKE_IMPORT(LoadIconA);
FAKE_IMPORT(LoadCursorA);
FAKE_IMPORT(CreateWindowExA);
FAKE_IMPORT(ShowWindow);
FAKE_IMPORT(UpdateWindow);
FAKE_IMPORT(PeekMessageA);
FAKE_IMPORT(TranslateMessage);
FAKE_IMPORT(DispatchMessageA);
FAKE_IMPORT(DefWindowProcA);
FAKE_IMPORT(DestroyWindow);
FAKE_IMPORT(PostQuitMessage);
FAKE_IMPORT(MessageBoxA);
FAKE_IMPORT(GetAsyncKeyState);
FAKE_IMPORT(QueryPerformanceFrequency);
FAKE_IMPORT(QueryPerformanceCounter);
FAKE_IMPORT(SystemParametersInfoW);
FAKE_IMPORT(GetDC);
FAKE_IMPORT(ReleaseDC);
FAKE_IMPORT(CreateFontIndirectW);
FAKE_IMPORT(SelectObject);
FAKE_IMPORT(DeleteObject);
FAKE_IMPORT(GetTextMetricsW);
FAKE_IMPORT(GetTextExtentPoint32W);
FAKE_IMPORT(GetWindowTextA);
FAKE_IMPORT(SetWindowTextA);
FAKE_IMPORT(OutputDebugStringA);
FAKE_IMPORT(CreateThread);
FAKE_IMPORT(WaitForSingleObject);
FAKE_IMPORT(LoadLibraryA);
FAKE_IMPORT(SearchPathA);
FAKE_IMPORT(GetProcAddress);
FAKE_IMPORT(GetModuleFileNameA);
FAKE_IMPORT(ExitProcess);
FAKE_IMPORT(OpenThread);
FAKE_IMPORT(WaitForMultipleObjects);
FAKE_IMPORT(CloseHandle);
FAKE_IMPORT(FindFirstChangeNotificationW);
FAKE_IMPORT(FindNextChangeNotification);
FAKE_IMPORT(FindCloseChangeNotification);

// The Tool Help functions are declared without dllimport, so a call of one
// goes to the import library's thunk by its own name: they are defined by
// that name here instead.
HANDLE WINAPI CreateToolhelp32Snapshot(DWORD flags, DWORD process) {
  // RealKernel32 still reaches the platform's own function, because it asks the loader for the
  // address and not the linker.
  return FakeCreateToolhelp32Snapshot(flags, process);
}
WINBOOL WINAPI Thread32First(HANDLE snapshot, LPTHREADENTRY32 entry) {
  return FakeThread32First(snapshot, entry);
}
WINBOOL WINAPI Thread32Next(HANDLE snapshot, LPTHREADENTRY32 entry) {
  return FakeThread32Next(snapshot, entry);
}
}
