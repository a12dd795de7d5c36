# The rooms. A room is a folder with one job and one library, named after
# its path: material/sandbox is the target material.sandbox. The room's own
# CMakeLists.txt makes it.
#
# A room's doors are the headers other rooms may include. They sit under
# its include/ folder, in a folder named after the room's last part:
# material/files/include/files/FileOnDisk.h is "files/FileOnDisk.h". That
# include/ folder is the room's one PUBLIC include directory. A room links
# the rooms it uses, PUBLIC where its doors include theirs. So a room sees
# only the doors of the rooms it uses, and any other include fails to
# compile (tests/rooms shows it).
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
  app/text
  material/files
  material/fields
  material/reload
  material/sandbox
  material/sources
  movement/step)
