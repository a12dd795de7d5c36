# shellcheck shell=sh
# The Wine settings that every run of a Windows program here shares, sourced
# by cmake/wine-emulator and tools/lib/session.sh. A caller's own values win.
export WINEDEBUG="${WINEDEBUG:--all}"
# Mono and Gecko would be offered for download in a new prefix, and
# winemenubuilder would write menu entries and icons outside build/; nothing
# here needs them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=}"
