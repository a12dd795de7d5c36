// Stands in for a library of the platform's (d3d9.dll, d3dx9_43.dll) that
// loads but has none of the functions the program takes from it: a
// damaged copy, or one of another version. The tests put it beside a copy
// of the program under the library's name.
#include <windows.h>

extern "C" __declspec(dllexport) int MyGameStandIn() {
  return 0;
}
