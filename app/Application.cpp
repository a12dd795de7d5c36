#include "app/Application.h"

#include "clock/Clock.h"
#include "graphics/Graphics.h"
#include "movement/Movement.h"

int Application::Run() {
  WNDCLASSEXA windowClass;
  windowClass.cbSize = sizeof(WNDCLASSEXA);
  windowClass.style = 0;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = className;
  windowClass.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);

  if (RegisterClassExA(&windowClass) == 0) {
    MessageBoxA(nullptr, "Register window class Failed!", "Error", MB_OK | MB_ICONERROR);
    return 0;
  }

  // The size is the outer size: no adjustment for frame and caption is made.
  window = CreateWindowExA(WS_EX_OVERLAPPEDWINDOW, className, title,
                           WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, x, y, width, height, nullptr,
                           nullptr, instance, nullptr);
  if (window == nullptr) {
    MessageBoxA(nullptr, "Failed Created Window !", "Error!", MB_OK | MB_ICONWARNING);
    return 0;
  }

  // Shown before the renderer starts, so that its failure boxes appear over it.
  ShowWindow(window, showCommand);
  UpdateWindow(window);

  // Nothing can be drawn after a failed start-up, which Initialize has
  // already reported; the run ends once the user has read its box.
  if (!Graphics::Initialize(window)) {
    Graphics::ShutDown();
    return 0;
  }
  if (watchFiles)
    Graphics::WatchMaterial();

  MSG message;
  ZeroMemory(&message, sizeof(message));

  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const float secondsPerCount = SecondsPerCount(frequency.QuadPart);

  // The clock starts after initialisation, so that the first frame's time
  // does not include it.
  LARGE_INTEGER previousCount;
  QueryPerformanceCounter(&previousCount);

  while (message.message != WM_QUIT) {
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    } else {
      LARGE_INTEGER currentCount;
      QueryPerformanceCounter(&currentCount);
      const float seconds =
          FrameSeconds(previousCount.QuadPart, currentCount.QuadPart, secondsPerCount);
      Movement::Update(seconds);
      Graphics::Render();
      previousCount = currentCount;
    }
  }

  Graphics::ShutDown();
  return static_cast<int>(message.wParam);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_CLOSE:
    DestroyWindow(window);
    return 0;
  case WM_DESTROY:
    PostQuitMessage(0);
    return 0;
  default:
    return DefWindowProcA(window, message, wParam, lParam);
  }
}
