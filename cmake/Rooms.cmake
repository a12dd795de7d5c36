# The house's rooms: a room is a folder with one job and one library, named
# after its path (material/sandbox is the target material.sandbox).
#
#   mygame_room([OBJECT] [SOURCES file...] [DOORS header...]
#               [INSIDE header...] [USES target...])
#
# A room's doors are the headers that other rooms may include, and they are
# all that a room that uses it can see: each door is reached through a
# one-line header in the build tree (doors/ROOM/PATH/Header.h), and a room's
# include path holds the doors of the rooms it USES and nothing else, not the
# repository. So an include across a layer that the build does not allow
# fails to compile. A room includes its own headers by their bare names.
# INSIDE names the headers that only the room itself and its tests include;
# a test sees them by linking ROOM.inside. A room without sources is a
# header-only one (an INTERFACE library); OBJECT makes an object library,
# whose every definition is linked (the platform fakes).
#
# Every room links mygame_warnings, the project's one set of warnings; Lua,
# GoogleTest and the platform's headers are not the project's and get none.
# The rooms that build without Windows (PORTABLE_ROOMS) are built by the
# program and, natively, by tests/native, from these same files.
include_guard(GLOBAL)

get_filename_component(MYGAME_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(MYGAME_DOORS ${CMAKE_BINARY_DIR}/doors)

if(NOT TARGET mygame_warnings)
  add_library(mygame_warnings INTERFACE)
  if(MSVC)
    target_compile_options(mygame_warnings INTERFACE /W4)
  else()
    target_compile_options(mygame_warnings INTERFACE -Wall -Wextra)
  endif()
endif()

# Writes the one-line headers for HEADERS of the current room into VIEW.
function(_mygame_view view room)
  foreach(header IN LISTS ARGN)
    set(real ${CMAKE_CURRENT_SOURCE_DIR}/${header})
    if(NOT EXISTS ${real})
      message(FATAL_ERROR "${room}: no header ${header} to make a door of")
    endif()
    # Written only when it changes, so that a configure rebuilds nothing.
    file(CONFIGURE OUTPUT ${view}/${room}/${header}
         CONTENT "#include \"${real}\"\n" @ONLY)
  endforeach()
endfunction()

# The room of the current folder, and its target's name.
function(mygame_room_name out_room out_target)
  file(RELATIVE_PATH room ${MYGAME_ROOT} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "." target "${room}")
  set(${out_room} ${room} PARENT_SCOPE)
  set(${out_target} ${target} PARENT_SCOPE)
endfunction()

function(mygame_room)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "OBJECT" "" "SOURCES;DOORS;INSIDE;USES")
  mygame_room_name(room target)
  set(doors ${MYGAME_DOORS}/${target})
  set(inside ${MYGAME_DOORS}/${target}.inside)
  _mygame_view(${doors} ${room} ${ARG_DOORS})
  _mygame_view(${inside} ${room} ${ARG_DOORS} ${ARG_INSIDE})
  if(ARG_SOURCES)
    if(ARG_OBJECT)
      add_library(${target} OBJECT ${ARG_SOURCES})
    else()
      add_library(${target} STATIC ${ARG_SOURCES})
    endif()
    target_include_directories(${target} PUBLIC ${doors})
    target_link_libraries(${target} PRIVATE mygame_warnings ${ARG_USES})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${doors})
    target_link_libraries(${target} INTERFACE ${ARG_USES})
  endif()
  add_library(${target}.inside INTERFACE)
  target_include_directories(${target}.inside INTERFACE ${inside})
  target_link_libraries(${target}.inside INTERFACE ${target})
endfunction()

# The rooms that need no Windows, in the order that tests/native adds them.
set(MYGAME_PORTABLE_ROOMS
  app/clock
  app/options
  graphics/box/text
  material/fields
  material/files
  material/reload
  material/sandbox
  material/sources
  movement/step)
