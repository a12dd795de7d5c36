# Lua 5.2.4, built from its own source as a static library: the core and the
# auxiliary library only. The program opens no standard library, and lua.c and
# luac.c are programs of their own.
#
# The source is one of two tarballs of the same release, each checked here by
# its hash:
#   - LUA_SOURCE_ARCHIVE: the pristine tarball of Debian's lua5.2 source
#     package (lua5.2_5.2.4.orig.tar.gz), which the tools fetch with
#     apt-get source (tools/lib/lua-source.sh);
#   - otherwise lua.org's own, downloaded (the MSVC build).
include(FetchContent)

set(LUA_SOURCE_ARCHIVE "" CACHE FILEPATH
    "Debian's lua5.2_5.2.4.orig.tar.gz; empty to download lua.org's lua-5.2.4.tar.gz")
if(LUA_SOURCE_ARCHIVE)
  set(_lua_url ${LUA_SOURCE_ARCHIVE})
  set(_lua_sha256 86fb7e23cbbddfcd92684e5f8017ff41c9112251d1656dbece415a97fad171c0)
else()
  set(_lua_url https://www.lua.org/ftp/lua-5.2.4.tar.gz)
  set(_lua_sha256 b9e2e4aad6789b3b63a056d442f7b39f0ecfca3ae0f1fc0ae4e9614401b69f4b)
endif()
FetchContent_Declare(lua
  URL ${_lua_url}
  URL_HASH SHA256=${_lua_sha256}
  DOWNLOAD_EXTRACT_TIMESTAMP TRUE)
# Lua has no CMakeLists.txt of its own: this only makes its source available.
FetchContent_MakeAvailable(lua)

set(_lua_src ${lua_SOURCE_DIR}/src)
add_library(lua STATIC
  ${_lua_src}/lapi.c ${_lua_src}/lcode.c ${_lua_src}/lctype.c
  ${_lua_src}/ldebug.c ${_lua_src}/ldo.c ${_lua_src}/ldump.c
  ${_lua_src}/lfunc.c ${_lua_src}/lgc.c ${_lua_src}/llex.c
  ${_lua_src}/lmem.c ${_lua_src}/lobject.c ${_lua_src}/lopcodes.c
  ${_lua_src}/lparser.c ${_lua_src}/lstate.c ${_lua_src}/lstring.c
  ${_lua_src}/ltable.c ${_lua_src}/ltm.c ${_lua_src}/lundump.c
  ${_lua_src}/lvm.c ${_lua_src}/lzio.c
  ${_lua_src}/lauxlib.c)
target_include_directories(lua SYSTEM PUBLIC ${_lua_src})
# Strict -std=c99 would define __STRICT_ANSI__, which turns on LUA_ANSI and
# drops LUA_WIN; gnu99 keeps the Windows configuration.
set_target_properties(lua PROPERTIES C_STANDARD 99 C_EXTENSIONS ON)
target_compile_definitions(lua PRIVATE LUA_COMPAT_ALL)
# Two changes to the virtual machine, from a header of the project's rather
# than edits of Lua's files: see cmake/lua-vm.h.
if(MSVC)
  set_source_files_properties(${_lua_src}/lvm.c PROPERTIES
    COMPILE_OPTIONS "/FI${CMAKE_CURRENT_LIST_DIR}/lua-vm.h")
else()
  set_source_files_properties(${_lua_src}/lvm.c PROPERTIES
    COMPILE_OPTIONS "-include;${CMAKE_CURRENT_LIST_DIR}/lua-vm.h")
endif()
if(MSVC)
  target_compile_definitions(lua PRIVATE _CRT_SECURE_NO_WARNINGS)
else()
  # Lua hashes a number by adding the two halves of its bits as ints
  # (luai_hashnum), which overflows for some numbers: the wrap it means,
  # defined rather than left to the optimiser.
  set_source_files_properties(${_lua_src}/ltable.c PROPERTIES COMPILE_OPTIONS -fwrapv)
endif()
