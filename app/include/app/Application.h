#pragma once

#include <windows.h>

// The main window's parameters and the message loop that drives the frames.
class Application {
public:
  HWND window;
  HINSTANCE instance;
  int showCommand;
  int x;
  int y;
  int width;
  int height;
  const char *className;
  const char *title;
  // The material and shader files are watched and reloaded as they change.
  bool watchFiles = true;

  // Returns the exit code: the quit message's, or 0 when the window could not
  // be made or the renderer could not start (each reported in its own box).
  int Run();
};

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
