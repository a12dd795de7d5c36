/*
 * Loads the DLLs of a fixed table in order, and at the first failure shows that entry's own remedy
 * and stops.
 */
#include "Libraries.h"

#include <windows.h>

namespace {

struct Library {
  const char *name;
  const char *caption;
  const char *text;
};

// Direct3D first: without it the compiler would be of no use.
const Library kLibraries[] = {
    {"d3d9.dll", "No Direct3D 9",
     "MyGame needs d3d9.dll, Direct3D 9, which this Windows does not have. It is a part of "
     "Windows: repair or update Windows, then start MyGame again."},
    {"d3dx9_43.dll", "No D3DX 9",
     "MyGame needs d3dx9_43.dll, the D3DX 9 shader compiler, which this Windows does not have. "
     "Install the DirectX End-User Runtime (June 2010) from Microsoft, then start MyGame "
     "again."},
};

} // namespace

bool LoadPlatformLibraries() {
  // The handles are dropped without FreeLibrary, which keeps the modules loaded. If d3d9.dll
  // fails, d3dx9_43.dll is not tried, so the user sees one box per run.
  for (const Library &library : kLibraries)
    if (LoadLibraryA(library.name) == nullptr) {
      MessageBoxA(nullptr, library.text, library.caption, MB_OK | MB_ICONERROR);
      return false;
    }
  return true;
}
