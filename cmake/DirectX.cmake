# Direct3D 9 comes with every Windows SDK and with MinGW-w64. D3DX 9 does not:
# with MSVC it comes from the DirectX SDK (June 2010), whose setup sets
# DXSDK_DIR, or from the Microsoft.DXSDK.D3DX NuGet package (point D3DX9_ROOT at
# its build/native folder).
#
# Both libraries are imported delay-loaded. A Windows may lack either (D3DX 9
# unless the DirectX End-User Runtime is installed). The program loads them
# itself at start-up, so it can say which is missing (app/Libraries.h);
# the system's loader would end it before it ran.
# The functions that the program calls by name, each in its library; the rest
# of Direct3D and D3DX is reached through their objects. A function called
# that is not here fails to link.
set(_delay_loaded d3d9.dll:Direct3DCreate9 d3dx9_43.dll:D3DXCompileShaderFromFileA
  d3dx9_43.dll:D3DXPreprocessShaderFromFileA)

# The same list for the program, which looks each function up at start-up
# (app/Libraries.cpp): a library that loads but lacks one would otherwise end
# the program at its first call.
set(_functions "")
foreach(entry IN LISTS _delay_loaded)
  string(REPLACE ":" "\", \"" entry ${entry})
  string(APPEND _functions "  {\"${entry}\"}, \\\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/app/DelayLoaded.h CONTENT [=[
// Made by cmake/DirectX.cmake from its list of the functions that the
// program calls by name: {library, function}, the library's first.
#define MYGAME_DELAY_LOADED_FUNCTIONS \
@_functions@
]=] @ONLY)

if(MINGW)
  # MinGW's delay-load import libraries are made by dlltool from a list of
  # the functions, at configure time; its C runtime has the loader's helper.
  if(NOT CMAKE_DLLTOOL)
    message(FATAL_ERROR "dlltool was not found: install MinGW-w64's binutils (tools/ do)")
  endif()
  set(D3D9_LIBRARIES)
  set(_libraries)
  foreach(entry IN LISTS _delay_loaded)
    string(REPLACE ":" ";" entry ${entry})
    list(GET entry 0 dll)
    list(GET entry 1 function)
    list(APPEND _libraries ${dll})
    string(APPEND _exports_${dll} "${function}\n")
  endforeach()
  list(REMOVE_DUPLICATES _libraries)
  foreach(dll IN LISTS _libraries)
    get_filename_component(name ${dll} NAME_WE)
    set(def ${CMAKE_BINARY_DIR}/delay/${name}.def)
    set(lib ${CMAKE_BINARY_DIR}/delay/lib${name}-delay.a)
    file(CONFIGURE OUTPUT ${def} CONTENT "LIBRARY ${dll}\nEXPORTS\n${_exports_${dll}}" @ONLY)
    if(NOT EXISTS ${lib} OR ${def} IS_NEWER_THAN ${lib})
      execute_process(COMMAND ${CMAKE_DLLTOOL} -d ${def} -y ${lib} -D ${dll}
                      RESULT_VARIABLE made)
      if(NOT made EQUAL 0)
        message(FATAL_ERROR "dlltool could not make the delay-load library of ${dll}")
      endif()
    endif()
    list(APPEND D3D9_LIBRARIES ${lib})
  endforeach()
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
set(D3D9_LIBRARIES d3d9 ${D3DX9_LIBRARY} delayimp)
foreach(entry IN LISTS _delay_loaded)
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 dll)
  list(APPEND D3D9_DELAY_LOADS /DELAYLOAD:${dll})
endforeach()
list(REMOVE_DUPLICATES D3D9_DELAY_LOADS)
