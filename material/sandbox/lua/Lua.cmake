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
function(_mygame_lua_copy file copy)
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
  file(WRITE ${copy}.new "${text}")
  configure_file(${copy}.new ${copy} COPYONLY)
endfunction()
function(mygame_change_lua file out)
  _mygame_lua_copy(${file} ${CMAKE_CURRENT_BINARY_DIR}/lua/${file} ${ARGN})
  set(${out} ${CMAKE_CURRENT_BINARY_DIR}/lua/${file} PARENT_SCOPE)
endfunction()

# Of the program's changes, those that mend a fault of Lua's own (a read of
# memory that Lua has freed), as against bounding a cost or changing what
# Lua says: stock Lua, built beside the program's to hold it to
# (tests/stock), takes them too. They are not what is compared, and a fault
# of stock Lua's would be reported as the program's.
# mygame_mend_stock_lua(FILE TEXT CHANGED [TEXT CHANGED...]) makes stock
# Lua's copy of FILE with them, named in the global property
# MYGAME_STOCK_LUA_FILES as FILE=COPY.
function(mygame_mend_stock_lua file)
  set(copy ${CMAKE_BINARY_DIR}/lua-stock/${file})
  _mygame_lua_copy(${file} ${copy} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY MYGAME_STOCK_LUA_FILES "${file}=${copy}")
endfunction()

# The program's changes to Lua, each a text of Lua's replaced by another on
# a copy in the build tree; each one that reads the file's own data is
# marked (MyGame) in the copy.

# --- ldebug.c, the debug interface -------------------------------------------

# An error's message names the value it is about by working back through the
# code: getobjname finds the instruction that set a register, and for a
# register read from another register (a key, a moved value) asks again about
# that one, one C call deeper each time, with a scan of the code from its
# start at each. A damaged chunk of 120,000 GETTABLEs, each keyed by the
# register of the one before, overflowed the main thread's stack. The search
# goes MYGAME_NAME_DEPTH deep at the most; a name not found by then is "?",
# as Lua writes any name it cannot find. Source that Lua's parser accepts
# nests no expression deeper than its 200 C levels, and names of that depth
# are never asked for by a message that a person reads.
set(_name_search [=[
static const char *getobjname (Proto *p, int lastpc, int reg,
                               const char **name) {
  int pc;]=])
set(_name_search_bounded [=[
/* (MyGame) the search for a name goes so deep at the most */
#define MYGAME_NAME_DEPTH 32
static int mygame_namedepth = 0;
static const char *mygame_getobjname (Proto *p, int lastpc, int reg,
                                      const char **name);
static const char *getobjname (Proto *p, int lastpc, int reg,
                               const char **name) {
  const char *kind;
  if (mygame_namedepth >= MYGAME_NAME_DEPTH) {
    *name = "?";
    return NULL;
  }
  mygame_namedepth++;
  kind = mygame_getobjname(p, lastpc, reg, name);
  mygame_namedepth--;
  return kind;
}

static const char *mygame_getobjname (Proto *p, int lastpc, int reg,
                                      const char **name) {
  int pc;]=])
# The name in a runtime error is the file's own text: a name, a key, a
# string constant of any length (t["<300,000 bytes>"].x = 1). Quoted whole,
# the message passed the cap on strings and the box said only "not enough
# memory"; it is quoted by its start and what was left out.
set(_type_error [=[
  if (kind)
    luaG_runerror(L, "attempt to %s %s " LUA_QS " (a %s value)",
                op, kind, name, t);]=])
set(_type_error_quoted [=[
  if (kind) {  /* (MyGame) a long name quoted by its start */
    char quoted[MYGAME_QUOTE_ROOM];
    luaG_runerror(L, "attempt to %s %s " LUA_QS " (a %s value)",
                op, kind, mygame_quote(quoted, name, strlen(name)), t);
  }]=])
mygame_change_lua(ldebug.c _ldebug_c _name_search _name_search_bounded _type_error
  _type_error_quoted)

# --- lcode.c, the code generator ---------------------------------------------

# A jump list is linked through the jumps themselves, and joining two walked
# the first to its end: the jumps waiting for the next instruction (a loop's
# breaks, closed at its end, tens of thousands of them) or a chain of "and"
# each joined one more to a list of all before, quadratic in one step of the
# parser (11 s for a file under 1 MiB). The two lists are walked together
# and the one that ends first goes in front of the other, so that a join
# costs the shorter list's length. Every jump of a list goes to the same
# place and no part of Lua reads a list's order; a link can be no longer
# than the longer of its two jumps' own.
set(_concat [=[
  else {
    int list = *l1;
    int next;
    while ((next = getjump(fs, list)) != NO_JUMP)  /* find last element */
      list = next;
    fixjump(fs, list, l2);
  }]=])
set(_concat_shorter [=[
  else {  /* (MyGame) the shorter list in front of the longer */
    int a = *l1, b = l2;
    for (;;) {
      int nexta = getjump(fs, a), nextb;
      if (nexta == NO_JUMP) {  /* l1 is the shorter: l1, then l2 */
        fixjump(fs, a, l2);
        return;
      }
      nextb = getjump(fs, b);
      if (nextb == NO_JUMP) {  /* l2 is the shorter: l2, then l1 */
        fixjump(fs, b, *l1);
        *l1 = l2;
        return;
      }
      a = nexta;
      b = nextb;
    }
  }]=])
# A "not" takes the values out of the jump lists of the expression that it
# negates, walking both lists whole; the lists stay with the expression, so
# a chain of 196 "not"s over an "and" chain of 65,000 walked them 196 times
# in one step of the parser (0.6 s natively). The walks of a jump list look
# at the clock now and then, as the parser's name searches do.
set(_removevalues [=[
static void removevalues (FuncState *fs, int list) {
  for (; list != NO_JUMP; list = getjump(fs, list))
      patchtestreg(fs, list, NO_REG);
}]=])
set(_removevalues_looked [=[
static void removevalues (FuncState *fs, int list) {
  for (; list != NO_JUMP; list = getjump(fs, list)) {
      mygame_step(fs->ls->L);  /* (MyGame) */
      patchtestreg(fs, list, NO_REG);
  }
}]=])
set(_need_value [=[
  for (; list != NO_JUMP; list = getjump(fs, list)) {
    Instruction i = *getjumpcontrol(fs, list);]=])
set(_need_value_looked [=[
  for (; list != NO_JUMP; list = getjump(fs, list)) {
    Instruction i = *getjumpcontrol(fs, list);
    mygame_step(fs->ls->L);  /* (MyGame) */]=])
mygame_change_lua(lcode.c _lcode_c _concat _concat_shorter _removevalues _removevalues_looked
  _need_value _need_value_looked)

# --- llex.c, the lexer ---------------------------------------------------------

# A syntax error quotes its token, which may be a name or a malformed number
# as long as the file: quoted by its start and what was left out.
set(_token [=[      save(ls, '\0');
      return luaO_pushfstring(ls->L, LUA_QS, luaZ_buffer(ls->buff));]=])
set(_token_quoted [=[      save(ls, '\0');
      {  /* (MyGame) a long token quoted by its start */
        char quoted[MYGAME_QUOTE_ROOM];
        return luaO_pushfstring(ls->L, LUA_QS,
                                mygame_quote(quoted, luaZ_buffer(ls->buff),
                                             strlen(luaZ_buffer(ls->buff))));
      }]=])
mygame_change_lua(llex.c _llex_c _token _token_quoted)

# --- lparser.c, the parser ---------------------------------------------------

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

# A fault of Lua's own: stock Lua is mended so too.
mygame_mend_stock_lua(lparser.c _anchor_token _anchor_token_kept)

# A goto that a label closes was taken out of the list of pending gotos by
# moving every goto after it down one place: a loop's end that closes its
# tens of thousands of breaks, or a block's end that closes its gotos with
# the labels of the block around it, did so once for each, quadratic in one
# step. closegoto now closes only, and those who close gotos drop all that
# they closed in one pass, which keeps the rest in their order.
set(_closegoto_removes [=[
  luaK_patchlist(fs, gt->pc, label->pc);
  /* remove goto from pending list */
  for (i = g; i < gl->n - 1; i++)
    gl->arr[i] = gl->arr[i + 1];
  gl->n--;
}]=])
set(_closegoto_closes [=[
  luaK_patchlist(fs, gt->pc, label->pc);
  /* (MyGame) the caller drops it from the pending list */
  (void)i;
  (void)gl;
}]=])
set(_findlabel_scan [=[
  for (i = bl->firstlabel; i < dyd->label.n; i++) {
    Labeldesc *lb = &dyd->label.arr[i];]=])
set(_findlabel_scan_looked [=[
  for (i = bl->firstlabel; i < dyd->label.n; i++) {
    Labeldesc *lb = &dyd->label.arr[i];
    mygame_step(ls->L);]=])
set(_findgotos [=[
  int i = ls->fs->bl->firstgoto;
  while (i < gl->n) {
    if (luaS_eqstr(gl->arr[i].name, lb->name))
      closegoto(ls, i, lb);
    else
      i++;
  }
}]=])
set(_findgotos_in_one_pass [=[
  int i = ls->fs->bl->firstgoto;
  int kept = i;  /* (MyGame) those closed are dropped in one pass */
  for (; i < gl->n; i++) {
    mygame_step(ls->L);
    if (luaS_eqstr(gl->arr[i].name, lb->name))
      closegoto(ls, i, lb);
    else
      gl->arr[kept++] = gl->arr[i];
  }
  gl->n = kept;
}]=])
set(_movegotosout [=[
  while (i < gl->n) {
    Labeldesc *gt = &gl->arr[i];
    if (gt->nactvar > bl->nactvar) {
      if (bl->upval)
        luaK_patchclose(fs, gt->pc, bl->nactvar);
      gt->nactvar = bl->nactvar;
    }
    if (!findlabel(fs->ls, i))
      i++;  /* move to next one */
  }
}]=])
set(_movegotosout_in_one_pass [=[
  int kept = i;  /* (MyGame) those closed are dropped in one pass */
  for (; i < gl->n; i++) {
    Labeldesc *gt = &gl->arr[i];
    mygame_step(fs->ls->L);
    if (gt->nactvar > bl->nactvar) {
      if (bl->upval)
        luaK_patchclose(fs, gt->pc, bl->nactvar);
      gt->nactvar = bl->nactvar;
    }
    if (!findlabel(fs->ls, i))
      gl->arr[kept++] = gl->arr[i];
  }
  gl->n = kept;
}]=])
set(_gotostat_close [=[
  g = newlabelentry(ls, &ls->dyd->gt, label, line, pc);
  findlabel(ls, g);  /* close it if label already defined */]=])
set(_gotostat_close_and_drop [=[
  g = newlabelentry(ls, &ls->dyd->gt, label, line, pc);
  if (findlabel(ls, g))  /* close it if label already defined */
    ls->dyd->gt.n--;  /* (MyGame) and drop it, the last one */]=])
# The loops that look for a name among all before it: the labels of a block,
# each new one against all; a local or an upvalue, through the functions
# around. Each step is short, but so many of them in one piece of the file
# (190 functions of 390 names each) held the parser between two looks at the
# clock: the sandbox looks now and then from inside them too.
set(_checkrepeated_scan [=[
  for (i = fs->bl->firstlabel; i < ll->n; i++) {
    if (luaS_eqstr(label, ll->arr[i].name)) {]=])
set(_checkrepeated_scan_looked [=[
  for (i = fs->bl->firstlabel; i < ll->n; i++) {
    mygame_step(fs->ls->L);
    if (luaS_eqstr(label, ll->arr[i].name)) {]=])
set(_searchupvalue_scan [=[
  for (i = 0; i < fs->nups; i++) {
    if (luaS_eqstr(up[i].name, name)) return i;]=])
set(_searchupvalue_scan_looked [=[
  for (i = 0; i < fs->nups; i++) {
    mygame_step(fs->ls->L);
    if (luaS_eqstr(up[i].name, name)) return i;]=])
set(_searchvar_scan [=[
  for (i = cast_int(fs->nactvar) - 1; i >= 0; i--) {
    if (luaS_eqstr(n, getlocvar(fs, i)->varname))]=])
set(_searchvar_scan_looked [=[
  for (i = cast_int(fs->nactvar) - 1; i >= 0; i--) {
    mygame_step(fs->ls->L);
    if (luaS_eqstr(n, getlocvar(fs, i)->varname))]=])
# The names of labels, gotos and locals in the parser's own messages, quoted
# by their start as the lexer's tokens are.
set(_closegoto_message [=[
    const char *msg = luaO_pushfstring(ls->L,
      "<goto %s> at line %d jumps into the scope of local " LUA_QS,
      getstr(gt->name), gt->line, getstr(vname));]=])
set(_closegoto_message_quoted [=[
    char quoted[MYGAME_QUOTE_ROOM], quotedvar[MYGAME_QUOTE_ROOM];  /* (MyGame) */
    const char *msg = luaO_pushfstring(ls->L,
      "<goto %s> at line %d jumps into the scope of local " LUA_QS,
      mygame_quote(quoted, getstr(gt->name), gt->name->tsv.len), gt->line,
      mygame_quote(quotedvar, getstr(vname), vname->tsv.len));]=])
set(_undefgoto_message [=[
  msg = luaO_pushfstring(ls->L, msg, getstr(gt->name), gt->line);]=])
set(_undefgoto_message_quoted [=[
  {  /* (MyGame) */
    char quoted[MYGAME_QUOTE_ROOM];
    msg = luaO_pushfstring(ls->L, msg,
                           mygame_quote(quoted, getstr(gt->name), gt->name->tsv.len),
                           gt->line);
  }]=])
set(_checkrepeated_message [=[
      const char *msg = luaO_pushfstring(fs->ls->L,
                          "label " LUA_QS " already defined on line %d",
                          getstr(label), ll->arr[i].line);]=])
set(_checkrepeated_message_quoted [=[
      char quoted[MYGAME_QUOTE_ROOM];  /* (MyGame) */
      const char *msg = luaO_pushfstring(fs->ls->L,
                          "label " LUA_QS " already defined on line %d",
                          mygame_quote(quoted, getstr(label), label->tsv.len),
                          ll->arr[i].line);]=])
# The look's own state, which lua-look.h declares.
set(_parser_end [=[
  lua_assert(dyd->actvar.n == 0 && dyd->gt.n == 0 && dyd->label.n == 0);
  return cl;  /* it's on the stack too */
}]=])
set(_parser_end_and_look [=[
  lua_assert(dyd->actvar.n == 0 && dyd->gt.n == 0 && dyd->label.n == 0);
  return cl;  /* it's on the stack too */
}

/* (MyGame) the sandbox's look at its clock (lua-look.h) */
void (*mygame_parselook) (struct lua_State *L) = NULL;
unsigned mygame_parsesteps = 0;]=])
mygame_change_lua(lparser.c _lparser_c _forlist_values _forlist_values_dropped
  _anchor_token _anchor_token_kept _closegoto_removes _closegoto_closes
  _findlabel_scan _findlabel_scan_looked _findgotos _findgotos_in_one_pass
  _movegotosout _movegotosout_in_one_pass _gotostat_close _gotostat_close_and_drop
  _checkrepeated_scan _checkrepeated_scan_looked _searchupvalue_scan _searchupvalue_scan_looked
  _searchvar_scan _searchvar_scan_looked _closegoto_message _closegoto_message_quoted
  _undefgoto_message _undefgoto_message_quoted _checkrepeated_message
  _checkrepeated_message_quoted _parser_end _parser_end_and_look)

# --- lstring.c and ltable.c, the hashes ------------------------------------------

# Lua hashes a string by at most 32 of its bytes, spread along it, and a
# number by adding the two halves of its bits (as ints, an overflow that C
# leaves undefined) after adding 1 (so that every number below 2^-53 is 1):
# keys that share a hash are easy to write, and each one looked up walks the
# chain of all before it. A parse of 30,000 number constants made to share
# one took a second or more, and on a busy machine passed the bound. Every
# byte of a string is hashed now, and a number's own bits (0 for -0), mixed
# with a seed that the first state makes: a file cannot know which keys will
# share a hash. A table's hashes never change, so the seed is the process's,
# taken once.
set(_string_hash_sampled "  size_t step = (l >> LUAI_HASHLIMIT) + 1;")
set(_string_hash_whole "  size_t step = 1;  /* (MyGame) every byte */")
# The table of short strings doubles whenever it has as many strings as
# places, and a doubling rehashes every string in one step, after sweeping
# all that the collector had yet to sweep: at the memory cap, two million
# strings, 0.16 s in one step natively. It grows to 2^17 places and no
# further; past that a place holds a chain of a few strings more, each
# found by a hash of every byte and the seed.
set(_string_table_grows [=[
  if (tb->nuse >= cast(lu_int32, tb->size) && tb->size <= MAX_INT/2)]=])
set(_string_table_grows_to_a_bound [=[
  if (tb->nuse >= cast(lu_int32, tb->size) && tb->size < (1 << 17))  /* (MyGame) */]=])
mygame_change_lua(lstring.c _lstring_c _string_hash_sampled _string_hash_whole
  _string_table_grows _string_table_grows_to_a_bound)
set(_number_hash [=[
static Node *hashnum (const Table *t, lua_Number n) {
  int i;
  luai_hashnum(i, n);
  if (i < 0) {
    if (cast(unsigned int, i) == 0u - i)  /* use unsigned to avoid overflows */
      i = 0;  /* handle INT_MIN */
    i = -i;  /* must be a positive value */
  }
  return hashmod(t, i);
}]=])
set(_number_hash_mixed [=[
/* (MyGame) a number's own bits, mixed with the process's seed */
static unsigned long long mygame_numberseed = 0;
static int mygame_numberseeded = 0;

static Node *hashnum (const Table *t, lua_Number n) {
  unsigned long long h = 0;
  if (n == 0) n = 0;  /* -0 and 0 are one key */
  memcpy(&h, &n, sizeof(n) < sizeof(h) ? sizeof(n) : sizeof(h));
  h ^= mygame_numberseed;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return hashmod(t, cast(unsigned int, h));
}]=])
set(_table_new [=[
Table *luaH_new (lua_State *L) {
  Table *t = &luaC_newobj(L, LUA_TTABLE, sizeof(Table), NULL, 0)->h;]=])
set(_table_new_seeded [=[
Table *luaH_new (lua_State *L) {
  Table *t;
  if (!mygame_numberseeded) {  /* (MyGame) the process's seed, taken once */
    mygame_numberseed = 0x9E3779B97F4A7C15ULL * (G(L)->seed | 1u);
    mygame_numberseeded = 1;
  }
  t = &luaC_newobj(L, LUA_TTABLE, sizeof(Table), NULL, 0)->h;]=])
mygame_change_lua(ltable.c _ltable_c _number_hash _number_hash_mixed _table_new _table_new_seeded)

# --- lvm.c, the virtual machine ----------------------------------------------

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
  ${_lua_src}/lapi.c ${_lcode_c} ${_lua_src}/lctype.c
  ${_ldebug_c} ${_lua_src}/ldo.c ${_lua_src}/ldump.c
  ${_lua_src}/lfunc.c ${_lua_src}/lgc.c ${_llex_c}
  ${_lua_src}/lmem.c ${_lua_src}/lobject.c ${_lua_src}/lopcodes.c
  ${_lparser_c} ${_lua_src}/lstate.c ${_lstring_c}
  ${_ltable_c} ${_lua_src}/ltm.c ${_lua_src}/lundump.c
  ${_lvm_c} ${_lua_src}/lzio.c
  ${_lua_src}/lauxlib.c)
# The public API in a folder of its own, Lua's own headers copied there and
# included by their bare names as Lua's manual has them; everything else
# only through lua.internals.
set(_lua_api ${CMAKE_CURRENT_BINARY_DIR}/lua-api)
foreach(header lua.h luaconf.h lauxlib.h)
  configure_file(${_lua_src}/${header} ${_lua_api}/${header} COPYONLY)
endforeach()
target_include_directories(lua PRIVATE ${_lua_src})
target_include_directories(lua SYSTEM PUBLIC ${_lua_api})
add_library(lua.internals INTERFACE)
target_include_directories(lua.internals SYSTEM INTERFACE ${_lua_src})
target_link_libraries(lua.internals INTERFACE lua)
set(MYGAME_LUA_SOURCE_DIR ${lua_SOURCE_DIR} CACHE INTERNAL "Lua's source")
# Strict -std=c99 would define __STRICT_ANSI__, which turns on LUA_ANSI and
# drops LUA_WIN; gnu99 keeps the Windows configuration.
set_target_properties(lua PROPERTIES C_STANDARD 99 C_EXTENSIONS ON)
target_compile_definitions(lua PRIVATE LUA_COMPAT_ALL)
# Headers of the project's included ahead of Lua's own files: two changes to
# the virtual machine made by macros (lua-vm.h), and what the changes to the
# debug interface, the lexer and the parser share (lua-changes.h).
function(_mygame_include_ahead header)
  if(MSVC)
    set(option "/FI${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${header}")
  else()
    set(option "-include;${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${header}")
  endif()
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${option}")
endfunction()
_mygame_include_ahead(lua-vm.h ${_lvm_c})
_mygame_include_ahead(lua-changes.h ${_lcode_c} ${_ldebug_c} ${_llex_c} ${_lparser_c})
if(MSVC)
  target_compile_definitions(lua PRIVATE _CRT_SECURE_NO_WARNINGS)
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
# The native trees, whose fuzzers replay a run from its seed: the seed of
# Lua's hashes is then the environment's, if it names one (lua-seed.h).
option(MYGAME_LUA_REPLAYABLE_SEED "Lua's hash seed from MYGAME_LUA_SEED when it is set" OFF)
if(MYGAME_LUA_REPLAYABLE_SEED)
  set_source_files_properties(${_lua_src}/lstate.c PROPERTIES COMPILE_OPTIONS
    "-include;${CMAKE_CURRENT_LIST_DIR}/lua-seed.h")
endif()
