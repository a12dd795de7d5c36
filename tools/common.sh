# Shared by the tools: package installs, the Lua source, the build, and the X
# and Wine session that the program and its tests run in. Each slow step says
# what it is before it starts; a step with nothing to do says nothing.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD="$ROOT/build"

PACKAGES=(cmake make g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  mingw-w64-x86-64-dev googletest wine wine64 xvfb openbox x11-utils x11-apps xdotool
  wmctrl libgl1-mesa-dri python3 python3-pytest python3-pytest-timeout procps ca-certificates
  shellcheck)

LUA_ORIG=lua5.2_5.2.4.orig.tar.gz
LUA_ORIG_SHA256=86fb7e23cbbddfcd92684e5f8017ff41c9112251d1656dbece415a97fad171c0

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs those of the given packages that are missing. apt's own output
# goes to build/apt.log, and is shown only when apt fails.
install_missing_packages() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} = 0 ] && return
  echo "Installing ${#missing[@]} packages with apt-get: ${missing[*]}"
  mkdir -p "$BUILD"
  : >"$BUILD/apt.log"
  apt_quietly update
  local bytes
  bytes=$(apt-get install --print-uris -qq --no-install-recommends "${missing[@]}" 2>/dev/null |
    awk '{ sum += $3 } END { print sum + 0 }')
  echo "  $((bytes / 1000000)) MB to download; this takes a minute or two, once"
  apt_quietly install -y --no-install-recommends "${missing[@]}"
}

apt_quietly() {
  local log="$BUILD/apt.log"
  if ! as_root env DEBIAN_FRONTEND=noninteractive apt-get -q "$@" >>"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "apt-get $1 failed; the end of its output is above, all of it in ${log#"$ROOT"/}" >&2
    return 1
  fi
}

# The python3 that runs the test harness must have pytest. On Debian that is
# the system's, which another python3 earlier on PATH (pyenv's, say) may hide.
find_python() {
  local candidate
  for candidate in "$(command -v python3 || true)" /usr/bin/python3; do
    if [ -x "$candidate" ] && "$candidate" -c 'import pytest' 2>/dev/null; then
      PYTHON=$candidate
      return
    fi
  done
  echo "No python3 with pytest was found (tried $(command -v python3 || echo python3)" \
    "and /usr/bin/python3): install Debian's python3-pytest" >&2
  return 1
}

has_deb_src() {
  grep -Eqs '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list ||
    grep -Eqs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources
}

# Reuses the address of the machine's own Debian archive for its deb-src
# entry; a machine whose sources name none is told what to add.
add_deb_src() {
  local suite uri
  # shellcheck disable=SC1091
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  uri=$(grep -hEo '^URIs:[[:space:]]*[^[:space:]]+' /etc/apt/sources.list.d/*.sources 2>/dev/null |
    head -n1 | awk '{print $2}')
  [ -n "$uri" ] || uri=$(grep -hEo '^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?[^[:space:]]+' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | head -n1 | awk '{print $NF}')
  if [ -z "$uri" ]; then
    echo "No deb-src entry, and no Debian archive in the apt sources to take one from: add" \
      "'deb-src <your Debian mirror> $suite main' to /etc/apt/sources.list, then run this again" >&2
    return 1
  fi
  echo "No deb-src entry found: adding /etc/apt/sources.list.d/mygame-deb-src.sources" \
    "($uri $suite main) to fetch the Lua 5.2 source"
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" "$suite" | as_root tee /etc/apt/sources.list.d/mygame-deb-src.sources >/dev/null
  apt_quietly update
}

# Debian's lua5.2 source package carries the pristine 5.2.4 tarball as its
# .orig.tar.gz; it is checked here, by the hash above, unpacked under
# build/deps and handed to CMake as FETCHCONTENT_SOURCE_DIR_LUA, without
# Debian's patches. Without it CMake downloads lua.org's tarball, checked by
# its own hash in cmake/Lua.cmake.
fetch_lua_source() {
  local archive="$BUILD/deps/$LUA_ORIG"
  LUA_SOURCE_DIR="$BUILD/deps/lua5.2-5.2.4"
  [ -f "$LUA_SOURCE_DIR/src/lua.h" ] && return
  if ! { [ -f "$archive" ] && echo "$LUA_ORIG_SHA256  $archive" | sha256sum -c --status; }; then
    LUA_SOURCE_DIR=
    command -v apt-get >/dev/null || return 0
    has_deb_src || add_deb_src
    echo "Fetching the Lua 5.2.4 source from Debian's lua5.2 package"
    local download
    download=$(mktemp -d)
    if (cd "$download" && apt-get source --download-only -qq lua5.2 >/dev/null 2>&1) &&
      echo "$LUA_ORIG_SHA256  $download/$LUA_ORIG" | sha256sum -c --status; then
      mkdir -p "$BUILD/deps"
      mv "$download/$LUA_ORIG" "$archive"
      rm -rf "$download"
    else
      rm -rf "$download"
      echo "Debian's lua5.2 source was not available; CMake will download lua-5.2.4.tar.gz"
      return 0
    fi
    LUA_SOURCE_DIR="$BUILD/deps/lua5.2-5.2.4"
  fi
  tar -xzf "$archive" -C "$BUILD/deps"
}

# Configures build/ with the mingw preset (CMakePresets.json), again only
# when the python3 or the Lua source it was configured with has changed.
configure() {
  if [ -f "$BUILD/CMakeCache.txt" ] &&
    grep -qx "Python3_EXECUTABLE:[A-Z]*=$PYTHON" "$BUILD/CMakeCache.txt" &&
    { [ -z "$LUA_SOURCE_DIR" ] ||
      grep -qx "FETCHCONTENT_SOURCE_DIR_LUA:[A-Z]*=$LUA_SOURCE_DIR" "$BUILD/CMakeCache.txt"; }; then
    return
  fi
  [ -f "$BUILD/CMakeCache.txt" ] || echo "Configuring build/ (once)"
  local lua=()
  [ -z "$LUA_SOURCE_DIR" ] || lua=(-DFETCHCONTENT_SOURCE_DIR_LUA="$LUA_SOURCE_DIR")
  (cd "$ROOT" && cmake --preset mingw -DPython3_EXECUTABLE="$PYTHON" "${lua[@]}") \
    >"$BUILD/configure.log" 2>&1 || { cat "$BUILD/configure.log"; return 1; }
}

# Builds the given targets (all of them by default). make's progress lines are
# dropped; the first of them brings one line that says what is being built,
# and everything else (warnings, errors) is shown as it comes.
build_targets() {
  local what=${BUILD_WHAT:-the program, its tests and benchmarks (under a minute the first time)}
  local targets=() status=0
  [ $# = 0 ] || targets=(--target "$@")
  cmake --build "$BUILD" "${targets[@]}" -j"$(nproc)" -- --no-print-directory 2>&1 |
    awk -v what="$what" '
      /^-- / { next }
      /^\[ *[0-9]+%\] / || /^Built target / || /^Consolidate compiler generated dependencies/ {
        if (!said && ($0 ~ /Building|Linking/)) { print "Building " what; fflush(); said = 1 }
        next
      }
      { print; fflush() }' || status=$?
  [ "$status" = 0 ] && [ -f "$BUILD/MyGame.exe" ]
}

# Everything up to a configured build tree, without building.
prepare() {
  mkdir -p "$BUILD"
  install_missing_packages "${PACKAGES[@]}"
  find_python
  fetch_lua_source
  configure
}

build_all() {
  prepare
  build_targets
}

build_program() {
  BUILD_WHAT="MyGame.exe (about 15 s the first time)" build_targets MyGame
}

# --- the X display, window manager and Wine server ---------------------------

SESSION_PIDS=()

# Xvfb and openbox, started the one way the project starts them
# (tests/e2e/display.py), and left running until stop_session.
start_display() {
  local started display xvfb manager
  started=$("$PYTHON" "$ROOT/tests/e2e/display.py") || return 1
  read -r display xvfb manager <<<"$started"
  SESSION_PIDS+=("$xvfb" "$manager")
  export DISPLAY=$display
}

# One Wine prefix serves every tool: tools/run, tools/test, tools/pytest,
# tools/bench and tools/soak. Each tool ends the prefix's server when it is
# done, so two of them must not use it at once: the second is told so.
WINE_PREFIX="$BUILD/wineprefix"

use_wine_prefix() {
  export WINEPREFIX=$WINE_PREFIX
  # shellcheck source=cmake/wine-env.sh
  source "$ROOT/cmake/wine-env.sh"
}

claim_wine_prefix() {
  local owner="$WINE_PREFIX.owner" pid
  mkdir -p "$BUILD"
  if pid=$(cat "$owner" 2>/dev/null) && [ "$pid" != $$ ] && kill -0 "$pid" 2>/dev/null; then
    echo "Another tool (process $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null))" \
      "is using ${WINE_PREFIX#"$ROOT"/}: let it end, then run this again" >&2
    exit 1
  fi
  echo $$ >"$owner"
  PREFIX_CLAIMED=true
}

# Makes the prefix if it is new (cmake/wine-emulator does that, for ctest
# too), then starts a persistent server in it and boots it, so that launches
# stay fast; the boot also brings up the prefix's desktop on this display,
# which Wine ties to the display of the first program that needs one.
start_wine() {
  claim_wine_prefix
  boot_wine
}

boot_wine() {
  use_wine_prefix
  timeout 30 wineserver -k 2>/dev/null || true
  timeout 30 wineserver -w 2>/dev/null || true
  [ -f "$WINEPREFIX/.update-timestamp" ] ||
    echo "Making the Wine prefix ${WINEPREFIX#"$ROOT"/} (a few seconds, once)"
  "$ROOT/cmake/wine-emulator" "$WINEPREFIX"
  wineserver -p
  timeout 60 wineboot >/dev/null 2>&1 ||
    { echo "wineboot did not finish within 60 s in ${WINEPREFIX#"$ROOT"/}" >&2; return 1; }
}

# The same in the background, so that the prefix is made while the build
# runs; wait_for_wine waits for it.
start_wine_meanwhile() {
  claim_wine_prefix
  boot_wine &
  WINE_STARTER=$!
  use_wine_prefix
}

wait_for_wine() {
  wait "$WINE_STARTER"
}

# What the tests need: everything built, and an X display and a Wine server
# of their own, which end with the calling script.
build_in_test_session() {
  prepare
  trap stop_session EXIT
  start_display
  start_wine_meanwhile
  build_targets
  wait_for_wine
}

stop_session() {
  if [ -n "${WINE_STARTER:-}" ]; then
    kill "$WINE_STARTER" 2>/dev/null || true
    wait "$WINE_STARTER" 2>/dev/null || true
  fi
  if [ -n "${WINEPREFIX:-}" ]; then
    timeout 30 wineserver -k 2>/dev/null || true
  fi
  if [ -n "${PREFIX_CLAIMED:-}" ]; then
    rm -f "$WINE_PREFIX.owner"
  fi
  for pid in "${SESSION_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${SESSION_PIDS[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  SESSION_PIDS=()
}
