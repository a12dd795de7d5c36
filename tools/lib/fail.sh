# Every failure of a tool ends in one line on standard error that says what
# failed and what to do, and a nonzero exit. A step that foresees a failure
# says so itself (die); for anything else the trap names the step that was
# running and the command that failed.
# shellcheck shell=bash

STEP="starting"
STEP_HINT="run it again with MYGAME_TRACE=1 to see each command"

# Names what runs from here on, for the line that a failure prints.
step() {
  STEP=$1
  STEP_HINT=${2:-"run it again with MYGAME_TRACE=1 to see each command"}
}

die() {
  echo "${0##*/}: $*" >&2
  exit 1
}

on_error() {
  local status=$1 command=$2
  # In a subshell the parent fails in turn, and says it there.
  [ "$BASHPID" = "$$" ] || exit "$status"
  trap - ERR
  echo "${0##*/}: $STEP failed (exit code $status of: $command); $STEP_HINT" >&2
  exit "$status"
}

set -eE -o pipefail
trap 'on_error $? "$BASH_COMMAND"' ERR
[ -z "${MYGAME_TRACE:-}" ] || set -x
