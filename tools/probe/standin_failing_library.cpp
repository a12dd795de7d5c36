// Stands in for a library of the platform's whose start-up fails: its
// DllMain refuses to attach, so Windows does not load it. The tests put it
// beside a copy of the program under the library's name.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  return reason != DLL_PROCESS_ATTACH;
}
