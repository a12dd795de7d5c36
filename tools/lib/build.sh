# The build: the python3 that runs the tests, the configure of build/ with
# the mingw preset (CMakePresets.json), and Ninja through CMake. Ninja, not
# make: on 2 cores a build with nothing to do takes 0.1 s rather than 1 s,
# and one with one source changed 6.2 s rather than 8.5 s
# (docs/measurements.md).
# shellcheck shell=bash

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
  die "no python3 with pytest was found (tried $(command -v python3 || echo python3) and" \
    "/usr/bin/python3): install Debian's python3-pytest"
}

# Configures build/, again only when the python3 or the Lua source that it
# was configured with has changed.
configure() {
  local cache="$BUILD/CMakeCache.txt"
  if [ -f "$cache" ] && grep -qx "Python3_EXECUTABLE:[A-Z]*=$PYTHON" "$cache" &&
    grep -qx "LUA_SOURCE_ARCHIVE:[A-Z]*=$LUA_SOURCE_ARCHIVE" "$cache"; then
    return
  fi
  step "configuring build/" "the end of build/configure.log is above"
  [ -f "$cache" ] || echo "Configuring build/ (once)"
  if ! (cd "$ROOT" && cmake --preset mingw -DPython3_EXECUTABLE="$PYTHON" \
    -DLUA_SOURCE_ARCHIVE="$LUA_SOURCE_ARCHIVE") >"$BUILD/configure.log" 2>&1; then
    tail -n 30 "$BUILD/configure.log" >&2
    die "configuring build/ failed; the end of its output is above, all of it in" \
      "build/configure.log"
  fi
}

# Builds the given targets (all of them by default), with Ninja's own
# status: on a terminal one line, written over as the build goes, and in a
# log one line a step; the compilers' warnings and errors as they come.
build_targets() {
  local what=${BUILD_WHAT:-the program, its tests and benchmarks (a minute or two the first time, on a small machine)}
  local targets=() status=0
  [ $# = 0 ] || targets=(--target "$@")
  step "building $what"
  echo "Building $what"
  cmake --build "$BUILD" "${targets[@]}" -j"$(nproc)" || status=$?
  if [ "$status" != 0 ] || [ ! -f "$BUILD/MyGame.exe" ]; then
    die "the build failed; the compiler's messages are above"
  fi
}

# Everything up to a configured build tree, without building.
prepare() {
  step "preparing build/"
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

# The program, and the probe that starts it, finds its window and closes it
# on a display of the tool's own.
build_program_and_probe() {
  BUILD_WHAT="MyGame.exe (about 15 s the first time)" build_targets MyGame probe
}
