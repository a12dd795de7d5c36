#include "Libraries.h"

#include "DelayLoaded.h"
#include "messages/ErrorBox.h"

#include <windows.h>

#include <delayimp.h>

#include <cstdio>
#include <string>

namespace {

struct Library {
  const char *name;
  const char *caption;
  const char *what; // what it is, after its name
  const char *remedy;
};

// Direct3D first: without it the compiler would be of no use.
constexpr Library kLibraries[] = {
    {"d3d9.dll", "No Direct3D 9", "Direct3D 9",
     "It is a part of Windows: repair or update Windows, then start MyGame again."},
    {"d3dx9_43.dll", "No D3DX 9", "the D3DX 9 shader compiler",
     "Install the DirectX End-User Runtime (June 2010) from Microsoft, then start MyGame "
     "again."},
};

struct Function {
  const char *library;
  const char *name;
};

// Every function that the program takes from the libraries by name.
constexpr Function kFunctions[] = {MYGAME_DELAY_LOADED_FUNCTIONS};

constexpr bool SameName(const char *a, const char *b) {
  while (*a && *a == *b)
    ++a, ++b;
  return *a == *b;
}

// Each library that a function is taken from has its words above, so that
// the start-up check and the failure hook can say which is missing; a
// library added to cmake/DirectX.cmake alone fails to compile here.
constexpr bool EachLibraryHasItsWords() {
  for (const Function &function : kFunctions) {
    bool known = false;
    for (const Library &library : kLibraries)
      known = known || SameName(function.library, library.name);
    if (!known)
      return false;
  }
  return true;
}
static_assert(EachLibraryHasItsWords(),
              "a library of cmake/DirectX.cmake has no entry in kLibraries");

// The library of that name; null for none of the program's.
const Library *Named(const char *name) {
  for (const Library &library : kLibraries)
    if (name && _stricmp(library.name, name) == 0)
      return &library;
  return nullptr;
}

void ShowMissing(const Library &library) {
  const std::string text = std::string("MyGame needs ") + library.name + ", " + library.what +
                           ", which this Windows does not have. " + library.remedy;
  MessageBoxA(nullptr, text.c_str(), library.caption, MB_OK | MB_ICONERROR);
}

// Why the system could not load a copy that it found, in plain words where
// the error is a common one, else as the system says it.
std::string WhyNotLoaded(DWORD error) {
  if (error == ERROR_BAD_EXE_FORMAT)
    return "it is not a 64-bit Windows library, or it is damaged";
  if (error == ERROR_DLL_INIT_FAILED)
    return "its start-up failed";
  char said[512] = "";
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, error, 0, said, sizeof(said), nullptr);
  std::string why(said, length);
  while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == '.'))
    why.pop_back();
  return (why.empty() ? std::string("Windows gave no reason") : why) + " (error " +
         std::to_string(error) + ")";
}

// A library that the system found and could not load: a copy of another
// machine's (32-bit), cut short, or whose start-up fails. The copy is the
// thing to remove, so it is named, on a line of its own; the system looks
// for it where SearchPathA does, beside the program first.
void ShowUnloadable(const Library &library, DWORD error) {
  std::string copy(32768, '\0');
  const DWORD length = SearchPathA(nullptr, library.name, nullptr, static_cast<DWORD>(copy.size()),
                                   &copy[0], nullptr);
  copy.resize(length < copy.size() ? length : 0);
  const std::string text = std::string("MyGame needs ") + library.name + ", " + library.what +
                           ".\nThe copy that it found could not be loaded: " + WhyNotLoaded(error) +
                           "." + (copy.empty() ? "" : "\n" + copy) +
                           "\nRemove or replace that copy, then start MyGame again.";
  MessageBoxA(nullptr, FitToTheMessageFont(text).c_str(), library.caption, MB_OK | MB_ICONERROR);
}

// A library that did not load: missing, or found and not loadable.
void ShowNotLoaded(const Library &library, DWORD error) {
  if (error == ERROR_MOD_NOT_FOUND)
    ShowMissing(library);
  else
    ShowUnloadable(library, error);
}

// A library that loaded but lacks a function: damaged, or of another
// version. The copy that was found is named, on a line of its own, since it
// may be a stray one beside the program; each sentence is a line of its
// own, so that the box shows each whole.
void ShowLacking(const Library &library, HMODULE module, const char *function) {
  std::string copy(32768, '\0');
  const DWORD length =
      module ? GetModuleFileNameA(module, &copy[0], static_cast<DWORD>(copy.size())) : 0;
  copy.resize(length < copy.size() ? length : 0);
  const std::string text = std::string("MyGame needs ") + library.name + ", " + library.what +
                           ".\nThe copy that it found lacks its function " + function +
                           ": it is damaged or of another version." +
                           (copy.empty() ? "" : "\n" + copy) + "\n" + library.remedy;
  MessageBoxA(nullptr, FitToTheMessageFont(text).c_str(), library.caption, MB_OK | MB_ICONERROR);
}

// The delay-load helper's failure hook: a library or function that was
// there at start-up and is not at its call would otherwise raise an
// exception that ends the program with no word. Said as at start-up, and
// the run ends there.
FARPROC WINAPI DelayLoadFailed(unsigned notice, PDelayLoadInfo info) {
  if (info == nullptr || (notice != dliFailLoadLib && notice != dliFailGetProc))
    return nullptr;
  // Only the program's own libraries are delay-loaded.
  const Library *library = Named(info->szDll);
  if (library == nullptr)
    return nullptr;
  if (notice == dliFailLoadLib) {
    ShowNotLoaded(*library, info->dwLastError);
  } else {
    char ordinal[32];
    const char *function = ordinal;
    if (info->dlp.fImportByName)
      function = info->dlp.szProcName;
    else
      std::snprintf(ordinal, sizeof(ordinal), "number %lu",
                    static_cast<unsigned long>(info->dlp.dwOrdinal));
    ShowLacking(*library, info->hmodCur, function);
  }
  ExitProcess(kExitLibraryMissing);
}

} // namespace

// Where the delay-load helper looks for its failure hook. MSVC's helper
// takes it as a constant.
extern "C" {
#if defined(_MSC_VER)
const PfnDliHook __pfnDliFailureHook2 = DelayLoadFailed;
#else
PfnDliHook __pfnDliFailureHook2 = DelayLoadFailed;
#endif
}

bool LoadPlatformLibraries() {
  // Each library in its order, Direct3D first, then every function of it.
  for (const Library &library : kLibraries) {
    HMODULE module = LoadLibraryA(library.name);
    if (module == nullptr) {
      ShowNotLoaded(library, GetLastError());
      return false;
    }
    for (const Function &function : kFunctions)
      if (_stricmp(function.library, library.name) == 0 &&
          GetProcAddress(module, function.name) == nullptr) {
        ShowLacking(library, module, function.name);
        return false;
      }
  }
  return true;
}
