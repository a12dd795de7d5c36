# The X display, window manager and Wine server that the program and its
# tests run in, started by a tool and ended with it: stop_session ends every
# process that they started, Wine's slow-starting services included.
# shellcheck shell=bash

SESSION_PIDS=()

# Xvfb and openbox, started the one way the project starts them
# (tests/e2e/display.py), and left running until stop_session.
start_display() {
  local started display xvfb manager
  step "starting an X display (Xvfb and openbox)"
  started=$("$PYTHON" "$ROOT/tests/e2e/display.py") ||
    die "no X display could be started (Xvfb and openbox); the reason is above"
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
    die "another tool (process $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null))" \
      "is using ${WINE_PREFIX#"$ROOT"/}: let it end, then run this again"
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
  step "starting Wine in ${WINE_PREFIX#"$ROOT"/}"
  boot_wine
}

boot_wine() {
  use_wine_prefix
  "$ROOT/cmake/wine-end" "$WINEPREFIX" || true
  [ -f "$WINEPREFIX/.update-timestamp" ] ||
    echo "Making the Wine prefix ${WINEPREFIX#"$ROOT"/} (a few seconds, once)"
  "$ROOT/cmake/wine-emulator" "$WINEPREFIX" ||
    die "the Wine prefix ${WINEPREFIX#"$ROOT"/} could not be made: delete it and run this again"
  wineserver -p || die "no Wine server could be started in ${WINEPREFIX#"$ROOT"/}"
  timeout 60 wineboot >/dev/null 2>&1 ||
    die "wineboot did not finish within 60 s in ${WINEPREFIX#"$ROOT"/}: delete it and run this again"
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
  step "starting Wine in ${WINE_PREFIX#"$ROOT"/}"
  wait "$WINE_STARTER" || die "Wine could not be started; the reason is above"
  WINE_STARTER=
}

# What the tests need: everything built, and an X display and a Wine server
# of their own, which end with the calling script.
build_in_test_session() {
  prepare
  start_session
  start_display
  start_wine_meanwhile
  build_targets
  wait_for_wine
}

# From here on, whatever way the tool ends, stop_session ends what it started.
start_session() {
  trap stop_session EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

stop_session() {
  local pid
  if [ -n "${WINE_STARTER:-}" ]; then
    kill "$WINE_STARTER" 2>/dev/null || true
    wait "$WINE_STARTER" 2>/dev/null || true
  fi
  if [ -n "${PREFIX_CLAIMED:-}" ]; then
    "$ROOT/cmake/wine-end" "$WINE_PREFIX" || true
    rm -f "$WINE_PREFIX.owner"
  fi
  for pid in "${SESSION_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  # They are not this shell's children (display.py started them), so their
  # end is waited for by looking, and forced after 5 s.
  for pid in "${SESSION_PIDS[@]}"; do
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
  done
  SESSION_PIDS=()
}
