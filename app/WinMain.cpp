#include <windows.h>

#include "Libraries.h"
#include "app/Application.h"
#include "options/CommandLine.h"

namespace {

// The window's outer size, frame and caption included.
const int kWindowWidth = 800;
const int kWindowHeight = 600;

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previousInstance*/, LPSTR commandLine,
                   int showCommand) {
  // Before anything else: without them, nothing of the program can run.
  if (!LoadPlatformLibraries())
    return kExitLibraryMissing;
  const Options options = ReadCommandLine(commandLine);
  Application *application = new Application{
      nullptr,        instance,         showCommand,       0, 0, kWindowWidth, kWindowHeight,
      "Window Class", "My Game Window", options.watchFiles};
  const int exitCode = application->Run();
  delete application;
  return exitCode;
}
