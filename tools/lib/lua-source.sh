# Lua 5.2's source, from Debian's lua5.2 source package: its pristine
# upstream tarball (the .orig.tar.gz), which CMake checks by its hash
# (material/sandbox/lua/Lua.cmake) and builds without Debian's patches. It is fetched once
# into build/deps.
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
  if ! has_deb_src; then
    add_deb_src
    apt_quietly update
  fi
  echo "Fetching the Lua 5.2 source from Debian's lua5.2 package"
  if ! download_lua_source; then
    echo "  apt's lists have no lua5.2 source yet: updating them (apt-get update) and trying again"
    apt_quietly update
    download_lua_source ||
      die "Debian's lua5.2 source could not be fetched ($(tail -n 1 "$BUILD/apt.log")): check" \
        "that 'apt-get source --download-only lua5.2' works here, then run this again"
  fi
  for file in "$BUILD"/deps/lua5.2_*.orig.tar.gz; do
    LUA_SOURCE_ARCHIVE=$file
  done
}

# apt-get source, into a folder of its own, keeping only the tarball.
download_lua_source() {
  local download status=0 file
  mkdir -p "$BUILD/deps"
  download=$(mktemp -d "$BUILD/deps/download.XXXXXX")
  (cd "$download" && apt-get source --download-only -q lua5.2) >>"$BUILD/apt.log" 2>&1 || status=$?
  for file in "$download"/lua5.2_*.orig.tar.gz; do
    [ "$status" = 0 ] && [ -f "$file" ] && mv "$file" "$BUILD/deps/"
  done
  rm -rf "$download"
  [ "$status" = 0 ] && ls "$BUILD"/deps/lua5.2_*.orig.tar.gz >/dev/null 2>&1
}
