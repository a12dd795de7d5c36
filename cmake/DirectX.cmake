# Direct3D 9 comes with every Windows SDK and with MinGW-w64. D3DX 9 does not:
# with MSVC it comes from the DirectX SDK (June 2010), whose setup sets
# DXSDK_DIR, or from the Microsoft.DXSDK.D3DX NuGet package (point D3DX9_ROOT at
# its build/native folder).
if(MINGW)
  set(D3D9_LIBRARIES d3d9 d3dx9_43)
  return()
endif()

find_path(D3DX9_INCLUDE_DIR d3dx9.h
  HINTS ${D3DX9_ROOT} $ENV{DXSDK_DIR}
  PATH_SUFFIXES include Include)
find_library(D3DX9_LIBRARY NAMES d3dx9
  HINTS ${D3DX9_ROOT} $ENV{DXSDK_DIR}
  PATH_SUFFIXES Lib/x64 lib/x64 release/lib/x64)
if(NOT D3DX9_INCLUDE_DIR OR NOT D3DX9_LIBRARY)
  message(FATAL_ERROR "D3DX 9 not found: install the DirectX SDK (June 2010) "
                      "or set D3DX9_ROOT to the Microsoft.DXSDK.D3DX package")
endif()
set(D3D9_LIBRARIES d3d9 ${D3DX9_LIBRARY})
