#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

// Stand-ins for the user32 and kernel32 calls that the program makes. They are
// linked in place of the import library's entries, so the code under test
// calls them unchanged.
namespace FakeWin32 {

struct MessageBoxRecord {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};

struct CreateWindowRecord {
  DWORD exStyle;
  std::string className;
  std::string windowName;
  DWORD style;
  int x, y, width, height;
  HWND parent;
  HMENU menu;
  HINSTANCE instance;
  void *param;
};

// One pass of PeekMessageA: either a message to remove or an empty queue.
struct Peek {
  bool empty;
  UINT message;
  WPARAM wParam;
};
inline Peek Empty() {
  return {true, 0, 0};
}
inline Peek Message(UINT message, WPARAM wParam = 0) {
  return {false, message, wParam};
}

struct State {
  // Knobs.
  bool failRegisterClass = false;
  bool failCreateWindow = false;
  std::deque<Peek> peeks;
  bool useScriptedCounter = false;
  int64_t frequency = 0;
  std::deque<int64_t> counterSamples;
  // Once the samples are used up: each further read is this much later than
  // the one before; 0 makes a further read a failure.
  int64_t counterStep = 0;
  int64_t lastSample = 0; // the counter's last answer
  std::map<int, SHORT> keyStates;
  // The message font that a box's text is measured in, near enough Wine's:
  // each ASCII character 6 pixels wide but W (11) and i (3), anything else
  // 12, each row 13 tall. failMessageFont: a font that cannot be made.
  bool failMessageFont = false;
  // The main window's title, as GetWindowTextA reads it and SetWindowTextA
  // leaves it.
  std::string windowTitle = "My Game Window";
  // Threads: none can be made; or each is made but not started, its
  // routine kept for the test to run, and every wait on it times out at
  // once. Otherwise, and for every other handle, the real kernel32's.
  bool failCreateThread = false;
  bool holdThreads = false;
  // Libraries that LoadLibraryA does not find. Direct3D's and D3DX's are
  // found without being loaded (the unit tests' are the fakes); any other
  // is the real kernel32's.
  std::set<std::string> missingLibraries;
  // Libraries that LoadLibraryA finds and cannot load, with the error it
  // gives (ERROR_BAD_EXE_FORMAT: not a 64-bit library). SearchPathA finds
  // each of the two in C:\windows\system32\ unless it is missing.
  std::map<std::string, DWORD> unloadableLibraries;
  // Functions that GetProcAddress does not find in those two, as
  // "d3dx9_43.dll:D3DXCompileShaderFromFileA"; it finds every other there.
  // Their files are C:\windows\system32\ and the library's name.
  std::set<std::string> missingFunctions;
  // ExitProcess throws Exited instead of ending the tests; otherwise (the C
  // runtime calls it too) it is the real one.
  bool catchExit = false;
  // The process's threads, as each snapshot of them finds them, one list a
  // snapshot, the calling thread's own id as kSelfThread; an empty list is
  // a snapshot that cannot be taken. Once they are used up, snapshots are
  // the real ones. A thread opened of a scripted snapshot has a handle of
  // the fakes', whose waits end at once.
  std::deque<std::vector<DWORD>> threadSnapshots;
  // Change notifications: each folder asked for gets a handle of the fakes',
  // but those listed here, which cannot be watched; failRearm fails each
  // FindNextChangeNotification.
  std::set<std::string> unwatchableFolders;
  bool failRearm = false;
  // What WaitForMultipleObjects gives, one answer a call, while there are
  // answers: WAIT_OBJECT_0 + the index of the handle that was set, or
  // WAIT_TIMEOUT. Each call is recorded with its count and timeout.
  std::deque<DWORD> scriptedWaits;

  // What the code did.
  bool classRegistered = false;
  WNDCLASSEXA registeredClass = {};
  std::string registeredClassName;
  std::vector<CreateWindowRecord> windowsCreated;
  std::vector<MessageBoxRecord> messageBoxes;
  bool windowDestroyed = false;
  bool quitPosted = false;
  int quitCode = 0;
  // Screen contexts and fonts that were taken and not yet given back.
  int gdiHeld = 0;
  std::vector<std::string> titlesSet;
  std::vector<std::string> debugOutput;
  struct HeldThread {
    LPTHREAD_START_ROUTINE routine;
    void *parameter;
    HANDLE handle;
  };
  std::vector<HeldThread> heldThreads;
  // Each wait on a handle that is not a held thread's, with what it gave.
  std::vector<DWORD> waitResults;
};

extern State state;

// The calling thread, in a scripted snapshot of threads.
constexpr DWORD kSelfThread = 0xFFFFFFFF;

// What ExitProcess throws when the state catches it.
struct Exited {
  UINT code;
};

// The handle that a successful CreateWindowExA returns.
HWND MainWindow();
// The handles LoadIconA and LoadCursorA give for the stock resources.
HICON StockIcon(LPCSTR name);
HCURSOR StockCursor(LPCSTR name);

void Reset();

} // namespace FakeWin32
