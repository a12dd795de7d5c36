// Stands in for MyGame.exe where a test needs a program that misbehaves, as
// a slow or broken start can. Its window has the game's title and shows a
// rectangle on black, like the quad, in kQuadColor. The colour's three
// channels differ, so a picture read in the wrong byte order shows another.
// The command line says how it misbehaves, in any combination:
//
//   late=MS     the window appears only after MS milliseconds
//   nowindow    no window ever appears
//   stubborn    a request to close the window is ignored
//   detach      starts a copy of itself that shows no window, as Wine's
//               services are started by a program, says so on standard
//               output and ends at once
//   exit=N      says "exiting with N" on standard output and exits with N,
//               with no window, as a test program that fails does
//   crash       says "crashing" on standard output, then writes through a
//               null pointer: an exception that nothing handles
//
// Whatever happens, it ends by itself after two minutes, so that a test that
// fails to end it leaves nothing behind for long.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const DWORD kLifetimeMs = 120000;
const COLORREF kQuadColor = RGB(200, 120, 40);
bool s_stubborn = false;

LRESULT CALLBACK StandInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_PAINT: {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const LONG width = client.right, height = client.bottom;
    RECT quad = {width * 3 / 8, height * 3 / 8, width * 5 / 8, height * 5 / 8};
    HBRUSH brush = CreateSolidBrush(kQuadColor);
    FillRect(dc, &quad, brush);
    DeleteObject(brush);
    EndPaint(window, &paint);
    return 0;
  }
  case WM_CLOSE:
    if (!s_stubborn)
      DestroyWindow(window);
    return 0;
  case WM_DESTROY:
    PostQuitMessage(0);
    return 0;
  default:
    return DefWindowProcA(window, message, wParam, lParam);
  }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  const DWORD started = GetTickCount();
  const char *late = std::strstr(commandLine, "late=");
  const DWORD delayMs = late ? static_cast<DWORD>(std::strtoul(late + 5, nullptr, 10)) : 0;
  s_stubborn = std::strstr(commandLine, "stubborn") != nullptr;

  if (const char *code = std::strstr(commandLine, "exit=")) {
    const int exitCode = std::atoi(code + 5);
    std::printf("exiting with %d\n", exitCode);
    std::fflush(stdout);
    return exitCode;
  }
  if (std::strstr(commandLine, "crash")) {
    std::printf("crashing\n");
    std::fflush(stdout);
    *static_cast<volatile int *>(nullptr) = 1;
    return 0;
  }
  if (std::strstr(commandLine, "nowindow")) {
    Sleep(kLifetimeMs);
    return 3;
  }
  if (std::strstr(commandLine, "detach")) {
    char self[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    char line[MAX_PATH + 16];
    std::snprintf(line, sizeof(line), "\"%s\" nowindow", self);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                        &startup, &process);
    std::printf(started ? "started %lu\n" : "could not start it\n", process.dwProcessId);
    std::fflush(stdout);
    return started ? 0 : 1;
  }
  Sleep(delayMs);

  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = StandInProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.lpszClassName = "Stand-in Class";
  RegisterClassExA(&windowClass);
  HWND window = CreateWindowExA(0, "Stand-in Class", "My Game Window",
                                WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 800, 600, nullptr,
                                nullptr, instance, nullptr);
  ShowWindow(window, showCommand);
  UpdateWindow(window);

  MSG message = {};
  while (GetTickCount() - started < kLifetimeMs) {
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0)
      continue;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT)
        return static_cast<int>(message.wParam);
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  return 3;
}
