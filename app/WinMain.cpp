#include <windows.h>

#include "app/Application.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previousInstance*/, LPSTR /*commandLine*/,
                   int showCommand) {
  Application *application = new Application{nullptr, instance,       showCommand,     0, 0, 800,
                                             600,     "Window Class", "My Game Window"};
  const int exitCode = application->Run();
  delete application;
  return exitCode;
}
