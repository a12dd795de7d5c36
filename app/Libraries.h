#pragma once

// The platform's libraries that the program cannot run without and that a
// Windows may lack: Direct3D 9 (d3d9.dll, a part of Windows that a
// stripped system may not have) and the D3DX 9 shader compiler
// (d3dx9_43.dll, which only the DirectX End-User Runtime (June 2010)
// installs). Both are imported delay-loaded (cmake/DirectX.cmake), so that
// the program starts without them and can say what is missing, where the
// system's loader would end it with a dialog that names no remedy.

// The exit code of a run that could not start for a missing library:
// ERROR_MOD_NOT_FOUND, the system's own code for a module not found.
constexpr int kExitLibraryMissing = 126;

// Loads both libraries, which stay loaded for the rest of the run, and looks
// up each function that the program takes from them by name
// (cmake/DirectX.cmake lists them). True when all are there; otherwise one
// box, owned by no window, says which library is missing, or which function
// the one found lacks, and what to do, and the result is false. A library or
// function that goes missing after that, at its first call, is said by the
// same box in the delay-load helper's failure hook, and the run ends there
// with kExitLibraryMissing.
bool LoadPlatformLibraries();
