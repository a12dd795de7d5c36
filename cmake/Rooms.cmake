# The house's rooms: a room is a folder with one job and one library, named
# after its path (material/sandbox is the target material.sandbox), made in
# the room's own CMakeLists.txt. Its doors, the headers that other rooms may
# include, are under its include/ folder, by their full path
# (material/files/include/material/files/FileOnDisk.h is included as
# "material/files/FileOnDisk.h"), and that folder is its one PUBLIC include
# directory; its other headers sit beside its sources and are its own. A room
# links the rooms that it uses, PUBLIC where its doors include theirs, so
# that a room sees the doors of the rooms it uses and nothing else: an
# include across a layer that the links do not allow fails to compile
# (tests/rooms shows it).
#
# Included by the program's build and by tests/native, which builds the
# rooms that need no Windows from these same files.
include_guard(GLOBAL)

get_filename_component(MYGAME_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# The project's one set of warnings, which every room links; Lua, GoogleTest
# and the platform's headers are not the project's and get none.
if(NOT TARGET mygame_warnings)
  add_library(mygame_warnings INTERFACE)
  if(MSVC)
    target_compile_options(mygame_warnings INTERFACE /W4)
  else()
    target_compile_options(mygame_warnings INTERFACE -Wall -Wextra)
  endif()
endif()

# The rooms that need no Windows, in the order that they are added.
set(MYGAME_PORTABLE_ROOMS
  app/clock
  app/options
  graphics/text
  material/files
  material/fields
  material/reload
  material/sandbox
  material/sources
  movement/step)
