#include "FakeWin32.h"

#include "CallLog.h"

#include <gtest/gtest.h>

namespace FakeWin32 {

State state;

HWND MainWindow() {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000));
}

HICON StockIcon(LPCSTR name) {
  return reinterpret_cast<HICON>(0x2000 + reinterpret_cast<uintptr_t>(name));
}

HCURSOR StockCursor(LPCSTR name) {
  return reinterpret_cast<HCURSOR>(0x3000 + reinterpret_cast<uintptr_t>(name));
}

void Reset() {
  state = State();
}

} // namespace FakeWin32

using FakeWin32::state;

namespace {

std::string Hex(uintptr_t value) {
  return CallLog::Handle(reinterpret_cast<const void *>(value));
}

// The kernel32 counters are also used by the C runtime and GoogleTest, so they
// pass through to the real ones unless a test scripts them.
template <typename Function> Function RealKernel32(const char *name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

ATOM WINAPI FakeRegisterClassExA(const WNDCLASSEXA *windowClass) {
  RECORD_CALL("RegisterClassExA");
  if (state.failRegisterClass)
    return 0;
  state.classRegistered = true;
  state.registeredClass = *windowClass;
  state.registeredClassName = windowClass->lpszClassName ? windowClass->lpszClassName : "";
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
  if (state.quitPosted && (state.peeks.empty() || state.peeks.front().empty)) {
    state.quitPosted = false;
    next = FakeWin32::Message(WM_QUIT, static_cast<WPARAM>(state.quitCode));
  } else if (!state.peeks.empty()) {
    next = state.peeks.front();
    state.peeks.pop_front();
  } else {
    ADD_FAILURE() << "the message loop ran past the scripted messages";
    next = FakeWin32::Message(WM_QUIT, 0xDEAD);
  }
  if (next.empty)
    return FALSE;
  ZeroMemory(message, sizeof(*message));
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
  if (message->hwnd != nullptr && state.classRegistered && !state.windowDestroyed)
    return state.registeredClass.lpfnWndProc(message->hwnd, message->message, message->wParam,
                                             message->lParam);
  return 0;
}

LRESULT WINAPI FakeDefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  RECORD_CALL("DefWindowProcA(" + Hex(reinterpret_cast<uintptr_t>(window)) + ", " +
              std::to_string(message) + ", " + std::to_string(wParam) + ", " +
              std::to_string(lParam) + ")");
  return 0x5EED;
}

WINBOOL WINAPI FakeDestroyWindow(HWND window) {
  RECORD_CALL("DestroyWindow(" + Hex(reinterpret_cast<uintptr_t>(window)) + ")");
  // As in Windows, destruction sends WM_DESTROY to the window before it goes.
  if (state.classRegistered && !state.windowDestroyed)
    state.registeredClass.lpfnWndProc(window, WM_DESTROY, 0, 0);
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
  return found == state.keyStates.end() ? 0 : found->second;
}

WINBOOL WINAPI FakeQueryPerformanceFrequency(LARGE_INTEGER *frequency) {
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
  if (state.counterSamples.empty() && state.counterStep > 0) {
    state.lastSample += state.counterStep;
    count->QuadPart = state.lastSample;
    return TRUE;
  }
  if (state.counterSamples.empty()) {
    ADD_FAILURE() << "the frame clock read more counter samples than were scripted";
    count->QuadPart = 0;
    return TRUE;
  }
  count->QuadPart = state.lastSample = state.counterSamples.front();
  state.counterSamples.pop_front();
  return TRUE;
}

} // namespace

// The import-table slots that the program's calls go through. Defining them
// here keeps the linker from taking the import library's entries.
#define FAKE_IMPORT(name) decltype(&Fake##name) __imp_##name = &Fake##name

extern "C" {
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
}
