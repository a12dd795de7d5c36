# Lua 5.2's source, from Debian's lua5.2 source package: its pristine
# upstream tarball (the .orig.tar.gz), which CMake checks by its hash
# (material/sandbox/lua/Lua.cmake) and builds without Debian's patches. It
# is fetched once into build/deps, through a private apt (apt.sh) from the
# archive that the machine's sources name.
# shellcheck shell=bash

# Sets LUA_SOURCE_ARCHIVE to the tarball, fetching it if need be.
# shellcheck disable=SC2034 # read by configure (build.sh)
fetch_lua_source() {
  local found=() file
  for file in "$BUILD"/deps/lua5.2_*.orig.tar.gz; do
    [ -f "$file" ] && found+=("$file")
  done
  if [ ${#found[@]} -gt 0 ]; then
    LUA_SOURCE_ARCHIVE=${found[0]}
    return
  fi
  step "fetching the Lua 5.2 source" "apt's output is in build/apt.log"
  command -v apt-get >/dev/null ||
    die "the Lua 5.2 source comes from Debian's lua5.2 source package, and there is no apt-get here"
  local uri suite
  uri=$(machine_archive_or_die)
  suite=$(system_suite)
  echo "Fetching the Lua 5.2 source from Debian's lua5.2 package ($uri $suite)"
  set_private_source lua "deb-src [$APT_SOURCE_OPTIONS] $uri $suite main"
  private_apt lua update ||
    die "apt could not read $uri for the lua5.2 source ($(tail -n 1 "$BUILD/apt.log")): check" \
      "the network and apt's sources, then run this again"
  download_lua_source ||
    die "Debian's lua5.2 source could not be fetched ($(tail -n 1 "$BUILD/apt.log")): check" \
      "that $uri has it for $suite, then run this again"
  for file in "$BUILD"/deps/lua5.2_*.orig.tar.gz; do
    LUA_SOURCE_ARCHIVE=$file
  done
}

# apt-get source, into a folder of its own, keeping only the tarball.
download_lua_source() {
  local download status=0 file
  mkdir -p "$BUILD/deps"
  download=$(mktemp -d "$BUILD/deps/download.XXXXXX")
  (cd "$download" && private_apt lua source --download-only lua5.2) || status=$?
  for file in "$download"/lua5.2_*.orig.tar.gz; do
    [ "$status" = 0 ] && [ -f "$file" ] && mv "$file" "$BUILD/deps/"
  done
  rm -rf "$download"
  [ "$status" = 0 ] && ls "$BUILD"/deps/lua5.2_*.orig.tar.gz >/dev/null 2>&1
}
