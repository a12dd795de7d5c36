# The X display, window manager and Wine server that the program and its
# tests run in, started by a tool and ended with it: stop_session ends every
# process that they started, Wine's slow-starting services included. The
# end-to-end tests have seats of their own besides, several at a time.
# shellcheck shell=bash

SESSION_PIDS=()

# Xvfb and openbox, started the one way the project starts them
# (tools/harness/display.py), and left running until stop_session.
start_display() {
  local started display xvfb manager
  step "starting an X display (Xvfb and openbox)"
  started=$("$PYTHON" -m harness.display) ||
    die "no X display could be started (Xvfb and openbox); the reason is above"
  read -r display xvfb manager <<<"$started"
  SESSION_PIDS+=("$xvfb" "$manager")
  export DISPLAY=$display
}

# One Wine prefix serves every tool: tools/run, tools/test, tools/pytest,
# tools/bench and tools/soak. Each tool ends the prefix's server when it is
# done, so two of them must not use it at once: the second is told so.
WINE_PREFIX="$BUILD/$WINE_PREFIX"

use_wine_prefix() {
  export WINEPREFIX=$WINE_PREFIX
  # shellcheck source=tools/wine/env.sh
  source "$ROOT/tools/wine/env.sh"
}

# The claim is a lock of the kernel's on the owner file (flock, as
# tools/wine/emulator takes its own): taken whole or not at all, and let go
# when the tool and what it started end, however they end. The file says
# which process took it. It is never removed: a tool that waited on the old
# file would hold a lock on a file that no one else sees.
claim_wine_prefix() {
  local owner="$WINE_PREFIX.owner" pid holders
  mkdir -p "$BUILD"
  exec {PREFIX_LOCK}>>"$owner"
  if ! flock -n "$PREFIX_LOCK"; then
    pid=$(cat "$owner" 2>/dev/null)
    # Let go first: this shell and what it runs are no holders.
    exec {PREFIX_LOCK}>&-
    # The tool that took it, when it still holds it (not another process
    # that has its number now).
    holders=$(lock_holders "$owner")
    if [ -n "$pid" ] && grep -qw "$pid" <<<"$holders"; then
      die "another tool (process $pid: $(command_of "$pid")) is using" \
        "${WINE_PREFIX#"$ROOT"/}: let it end, then run this again"
    fi
    if [ -n "$holders" ]; then
      die "processes that an earlier tool (process ${pid:-unknown}, gone now) left running" \
        "hold ${WINE_PREFIX#"$ROOT"/}: $(described "$holders"); end them" \
        "(tools/wine/end ${WINE_PREFIX#"$ROOT"/}), then run this again"
    fi
    die "a process that an earlier tool (process ${pid:-unknown}) left running is using" \
      "${WINE_PREFIX#"$ROOT"/}: end them (tools/wine/end ${WINE_PREFIX#"$ROOT"/}), then run this again"
  fi
  echo $$ >"$owner"
  PREFIX_CLAIMED=true
}

# The processes that have the claim's file open, and so hold its lock: the
# tool that took it and what it started, which keeps the lock when the tool
# is gone (fuser, of psmisc). Only those whose open files can be read:
# this user's.
lock_holders() {
  { fuser "$1" 2>/dev/null || true; } | xargs -n 1 | sort -nu | xargs
}

# A process's command line, or "ended" for one that has ended since it was
# found (its command line is gone, and the shell would fail on it).
command_of() {
  local command
  command=$(tr '\0' ' ' 2>/dev/null <"/proc/$1/cmdline" | cut -c1-80) || command=ended
  echo "${command% }"
}

# "process 12 (wineserver -p), process 34 (sleep 60)", of a list of numbers.
described() {
  local pid said=""
  for pid in $1; do
    said+="${said:+, }process $pid ($(command_of "$pid"))"
  done
  echo "$said"
}

# Makes the prefix if it is new (tools/wine/emulator does that, for ctest
# too), then starts a persistent server in it and boots it on this display
# (tools/wine/boot), so that launches stay fast.
start_wine() {
  claim_wine_prefix
  step "starting Wine in ${WINE_PREFIX#"$ROOT"/}"
  boot_wine
}

boot_wine() {
  use_wine_prefix
  [ -f "$WINEPREFIX/.mygame-ready" ] ||
    echo "Making the Wine prefix ${WINEPREFIX#"$ROOT"/} (a few seconds, once)"
  "$ROOT/tools/wine/boot" "$WINEPREFIX" ||
    die "Wine could not be started in ${WINE_PREFIX#"$ROOT"/}: delete it and run this again"
  boot_seats
}

# --- the seats of the end-to-end tests -------------------------------------
#
# What a seat is and how ctest hands them out: docs/testing.md. Here they
# are made: build/seats/resources.json says how many there are, and
# build/seats/N/seat.env what seat N is.
SEATS_DIR="$BUILD/$SEATS"
SEAT_DISPLAYS=()

# Two seats a core, up to 8: a test waits on Wine and X much of its time,
# and once started, the programs draw at the lowest priority
# (harness.game.Game.yield_frames).
seat_count() {
  local count
  count=$(($(nproc) * 2))
  if [ "$count" -gt 8 ]; then echo 8; else echo "$count"; fi
}

# The seats' displays, now; their prefixes are made and booted with the base
# prefix (boot_wine), while the build runs.
start_seats() {
  local count i started display xvfb manager ids=()
  count=$(seat_count)
  step "starting the X displays of $count seats"
  end_seats
  rm -rf "$SEATS_DIR"
  for ((i = 0; i < count; i++)); do
    started=$("$PYTHON" -m harness.display) ||
      die "no X display could be started (Xvfb and openbox); the reason is above"
    read -r display xvfb manager <<<"$started"
    SESSION_PIDS+=("$xvfb" "$manager")
    SEAT_DISPLAYS+=("$display")
    mkdir -p "$SEATS_DIR/$i"
    printf 'DISPLAY=%s\nWINEPREFIX=%s\n' "$display" "$SEATS_DIR/$i/prefix" >"$SEATS_DIR/$i/seat.env"
    ids+=("{\"id\": \"$i\", \"slots\": 1}")
  done
  local IFS=,
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"seats": [%s]}]}\n' "${ids[*]}" \
    >"$SEATS_DIR/resources.json"
}

# A seat's prefix: the base prefix, its system DLLs (630 MB, which Wine only
# reads) hard-linked, everything else (some 70 MB) copied, so that what one
# seat writes no other sees.
make_seat_prefix() {
  local seat=$1 dlls=drive_c/windows/system32
  rm -rf "$seat"
  mkdir -p "$seat"
  tar -C "$WINE_PREFIX" --exclude="./$dlls" -cf - . | tar -C "$seat" -xf -
  cp -al "$WINE_PREFIX/$dlls" "$seat/$dlls"
}

boot_seats() {
  local i pids=() failed=0
  for ((i = 0; i < ${#SEAT_DISPLAYS[@]}; i++)); do
    make_seat_prefix "$SEATS_DIR/$i/prefix"
    DISPLAY=${SEAT_DISPLAYS[$i]} "$ROOT/tools/wine/boot" "$SEATS_DIR/$i/prefix" &
    pids+=($!)
  done
  for i in "${pids[@]}"; do
    wait "$i" || failed=1
  done
  [ "$failed" = 0 ] || die "the seats' Wine prefixes could not be booted; the reason is above"
}

# Whatever still runs in a seat's prefix, from this run or one that was cut
# short; all at once, since each waits for its server to go.
end_seats() {
  local prefix pids=()
  for prefix in "$SEATS_DIR"/*/prefix; do
    [ -d "$prefix" ] || continue
    "$ROOT/tools/wine/end" "$prefix" &
    pids+=($!)
  done
  for prefix in "${pids[@]}"; do
    wait "$prefix" || true
  done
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

# What the tests need: everything built, DXVK, an X display and a Wine
# server for the unit tests, and the seats of the end-to-end tests, all of
# which end with the calling script.
build_in_test_session() {
  prepare
  fetch_dxvk
  start_session
  start_display
  start_seats
  start_wine_meanwhile
  build_targets
  wait_for_wine
  start_runner
}

# The harness's runner (tools/harness/runner.py), which ctest's pytest cases
# go through: pytest started once, a copy of it a case.
start_runner() {
  local ready
  step "starting the harness's runner of the pytest cases"
  exec {RUNNER_OUTPUT}< <(exec "$PYTHON" -m harness.runner serve "$ROOT/tests/e2e")
  RUNNER_PID=$!
  SESSION_PIDS+=("$RUNNER_PID")
  local status=0
  read -r -t 60 ready <&"$RUNNER_OUTPUT" || status=$?
  [ "$status" -le 128 ] ||
    die "the harness's runner of the pytest cases did not say it was ready within 60 s"
  [ "$status" = 0 ] ||
    die "the harness's runner of the pytest cases ended before it was ready; the reason is above"
  [ "$ready" = ready ] ||
    die "the harness's runner of the pytest cases said '$ready' instead of that it was ready"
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
    "$ROOT/tools/wine/end" "$WINE_PREFIX" &
    local base=$!
    [ ${#SEAT_DISPLAYS[@]} = 0 ] || end_seats
    wait "$base" || true
    : >"$WINE_PREFIX.owner"
    exec {PREFIX_LOCK}>&-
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
