# Lua 5.2.4, built from its own source as a static library: the core and the
# auxiliary library only. The program opens no standard library, and lua.c and
# luac.c are programs of their own. Included by the sandbox's room, which owns
# Lua and the changes the program makes to it:
#   lua            the library, whose doors are Lua's public API (lua.h,
#                  lauxlib.h), for the rooms that read the material table;
#   lua.internals  Lua's own headers as well, for the sandbox's chunk check
#                  and for tests;
#   MYGAME_LUA_SOURCE_DIR  where Lua's source is, for luac.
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

# Three of Lua's files with changes of the program's, made on copies in the
# build tree: mygame_change_lua(FILE OUT TEXT CHANGED [TEXT CHANGED...]) reads
# Lua's FILE, replaces the text in each variable TEXT by the text in CHANGED
# (variables, since C text has semicolons), and sets OUT to the copy. A text
# that is not found stops the configure: the change was made for this source.
function(mygame_change_lua file out)
  file(READ ${_lua_src}/${file} text)
  set(names ${ARGN})
  while(names)
    list(POP_FRONT names from to)
    string(FIND "${text}" "${${from}}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${_lua_src}/${file} does not read as Lua 5.2.4's: no text ${from}")
    endif()
    string(REPLACE "${${from}}" "${${to}}" text "${text}")
  endwhile()
  # Written only when it changes, so that a configure does not rebuild it.
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/lua/${file})
  file(WRITE ${copy}.new "${text}")
  configure_file(${copy}.new ${copy} COPYONLY)
  set(${out} ${copy} PARENT_SCOPE)
endfunction()

# When a table is rebuilt to grow, each key of its old hash part is put in
# the new one through luaH_set, which first looks the key up along its chain;
# when many keys share one hash (number constants can be made to: a parse of
# them builds such a table), the rebuild is quadratic, 0.7 s for 32768 keys,
# in one step of the parser that the clock cannot interrupt. Such a key is in
# no part of the new table yet: it goes straight to its place, the array slot
# that it indexes or a new node.
set(_resize "void luaH_resize (lua_State *L, Table *t, int nasize, int nhsize) {")
set(_reinsert_and_resize [=[
/* (MyGame) A key of a table's old hash part, into the rebuilt table: in no
   part of it yet, so into the array slot that it indexes or a new node,
   without a lookup along its chain. */
static TValue *mygame_reinsert (lua_State *L, Table *t, const TValue *key) {
  if (ttisnumber(key)) {
    int k;
    lua_Number n = nvalue(key);
    lua_number2int(k, n);
    if (luai_numeq(cast_num(k), n) &&
        cast(unsigned int, k - 1) < cast(unsigned int, t->sizearray))
      return &t->array[k - 1];
  }
  return luaH_newkey(L, t, key);
}

void luaH_resize (lua_State *L, Table *t, int nasize, int nhsize) {]=])
set(_lookup "setobjt2t(L, luaH_set(L, t, gkey(old)), gval(old));")
set(_reinsert "setobjt2t(L, mygame_reinsert(L, t, gkey(old)), gval(old));")
mygame_change_lua(ltable.c _ltable_c _resize _reinsert_and_resize _lookup _reinsert)

# A generic for given more than its three values left the extra ones' registers
# taken as its body began, against the parser's own invariant (enterblock's
# assertion, which the fuzzer with Lua's assertions hit): they are dropped, as
# an assignment drops its extra values, and as Lua 5.3 does here.
set(_forlist_values [=[
  adjust_assign(ls, 3, explist(ls, &e), &e);
  luaK_checkstack(fs, 3);  /* extra space to call generator */]=])
set(_forlist_values_dropped [=[
  {
    /* (MyGame) values past the three are dropped, as in an assignment */
    int nexps = explist(ls, &e);
    adjust_assign(ls, 3, nexps, &e);
    if (nexps > 3)
      fs->freereg -= nexps - 3;
  }
  luaK_checkstack(fs, 3);  /* extra space to call generator */]=])

# When a function ends, the token read after its end was anchored in that
# function's table of constants, which goes: anchor_token anchors the token's
# text again in the enclosing function's table. For a name or string of more
# than 40 bytes (a long string, which Lua makes anew each time rather than
# finding the one it has) that anchors a new copy, while the token keeps the
# old one, which the collector then frees and the parser reads (a use after
# free that the fuzzer found, with a name after a function's end). The token
# takes the copy that is anchored.
set(_anchor_token [=[
    TString *ts = ls->t.seminfo.ts;
    luaX_newstring(ls, getstr(ts), ts->tsv.len);]=])
set(_anchor_token_kept [=[
    TString *ts = ls->t.seminfo.ts;
    /* (MyGame) the token keeps the string that is anchored */
    ls->t.seminfo.ts = luaX_newstring(ls, getstr(ts), ts->tsv.len);]=])
mygame_change_lua(lparser.c _lparser_c _forlist_values _forlist_values_dropped
  _anchor_token _anchor_token_kept)

# FORLOOP counts with the three numbers that FORPREP made of its registers,
# and reads them as numbers without looking (Lua's assertions say so). In a
# damaged precompiled chunk a jump past FORPREP, or a write into the loop's
# registers, leaves anything there: an error, not a pointer's bits taken for
# a number.
set(_forloop "      vmcase(OP_FORLOOP,\n        lua_Number step = nvalue(ra+2);")
set(_forloop_checked [=[
      vmcase(OP_FORLOOP,
        lua_Number step;
        /* (MyGame) */
        if (!ttisnumber(ra) || !ttisnumber(ra+1) || !ttisnumber(ra+2))
          luaG_runerror(L, "damaged precompiled chunk: FORLOOP on values that are not numbers");
        step = nvalue(ra+2);]=])
mygame_change_lua(lvm.c _lvm_c _forloop _forloop_checked)

add_library(lua STATIC
  ${_lua_src}/lapi.c ${_lua_src}/lcode.c ${_lua_src}/lctype.c
  ${_lua_src}/ldebug.c ${_lua_src}/ldo.c ${_lua_src}/ldump.c
  ${_lua_src}/lfunc.c ${_lua_src}/lgc.c ${_lua_src}/llex.c
  ${_lua_src}/lmem.c ${_lua_src}/lobject.c ${_lua_src}/lopcodes.c
  ${_lparser_c} ${_lua_src}/lstate.c ${_lua_src}/lstring.c
  ${_ltable_c} ${_lua_src}/ltm.c ${_lua_src}/lundump.c
  ${_lvm_c} ${_lua_src}/lzio.c
  ${_lua_src}/lauxlib.c)
# The public API through doors of its own, included by their bare names as
# Lua's manual has them; everything else only through lua.internals.
foreach(header lua.h lauxlib.h)
  file(CONFIGURE OUTPUT ${MYGAME_DOORS}/lua/${header} CONTENT "#include \"${_lua_src}/${header}\"\n" @ONLY)
endforeach()
target_include_directories(lua PRIVATE ${_lua_src})
target_include_directories(lua SYSTEM PUBLIC ${MYGAME_DOORS}/lua)
add_library(lua.internals INTERFACE)
target_include_directories(lua.internals SYSTEM INTERFACE ${_lua_src})
target_link_libraries(lua.internals INTERFACE lua)
set(MYGAME_LUA_SOURCE_DIR ${lua_SOURCE_DIR} CACHE INTERNAL "Lua's source")
# Strict -std=c99 would define __STRICT_ANSI__, which turns on LUA_ANSI and
# drops LUA_WIN; gnu99 keeps the Windows configuration.
set_target_properties(lua PROPERTIES C_STANDARD 99 C_EXTENSIONS ON)
target_compile_definitions(lua PRIVATE LUA_COMPAT_ALL)
# Two changes to the virtual machine, made by a header of the project's
# included ahead of lvm.c (macros, not text replaced): see lua-vm.h beside this file.
if(MSVC)
  set_source_files_properties(${_lvm_c} PROPERTIES
    COMPILE_OPTIONS "/FI${CMAKE_CURRENT_LIST_DIR}/lua-vm.h")
else()
  set_source_files_properties(${_lvm_c} PROPERTIES
    COMPILE_OPTIONS "-include;${CMAKE_CURRENT_LIST_DIR}/lua-vm.h")
endif()
if(MSVC)
  target_compile_definitions(lua PRIVATE _CRT_SECURE_NO_WARNINGS)
else()
  # Lua hashes a number by adding the two halves of its bits as ints
  # (luai_hashnum), which overflows for some numbers: the wrap it means,
  # defined rather than left to the optimiser.
  set_source_files_properties(${_ltable_c} PROPERTIES COMPILE_OPTIONS -fwrapv)
endif()

# Natively, Lua checks its API's use (LUA_USE_APICHECK) wherever the material
# code is tested; with MYGAME_LUA_ASSERTS its own invariants too. luaconf.h
# includes assert.h for the API checks; the internal assertions come from a
# header, included into Lua's files and into nothing else (a function-like
# definition given on the command line is dropped by CMake). HARDMEMTESTS
# makes every allocation that grows a full collection, and HARDSTACKTESTS
# moves the stack at every check of it, so that a value that the collector
# cannot see, or a pointer into the old stack, is found at once rather than
# when a collection happens to fall between.
option(MYGAME_LUA_APICHECK "Lua's API checks on" OFF)
option(MYGAME_LUA_ASSERTS "Lua's own assertions on, with collections at every growth" OFF)
if(MYGAME_LUA_APICHECK OR MYGAME_LUA_ASSERTS)
  target_compile_definitions(lua PUBLIC LUA_USE_APICHECK)
endif()
if(MYGAME_LUA_ASSERTS)
  target_compile_definitions(lua PUBLIC HARDMEMTESTS HARDSTACKTESTS)
  target_compile_options(lua PRIVATE "SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/lua-assert.h")
endif()
