# shellcheck shell=sh
# The Wine settings that every run of a Windows program here shares, sourced
# by tools/wine/emulator and tools/lib/session.sh. A caller's own values win.
export WINEDEBUG="${WINEDEBUG:--all}"
# Mono and Gecko would be offered for download in a new prefix, and
# winemenubuilder would write menu entries and icons outside build/; nothing
# here needs them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=}"
# MYGAME_D3D9=dxvk: the program on DXVK, Direct3D 9 on Vulkan, whose
# d3d9.dll the tools put beside a copy of the program (build/dxvk). Wine
# loads it in place of its own; lavapipe, Mesa's software Vulkan, draws for
# it; and without the last two DXVK writes a cache and a log beside the
# program.
if [ "${MYGAME_D3D9:-}" = dxvk ]; then
    export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;d3d9=n"
    export VK_ICD_FILENAMES="${VK_ICD_FILENAMES:-/usr/share/vulkan/icd.d/lvp_icd.x86_64.json}"
    export DXVK_STATE_CACHE="${DXVK_STATE_CACHE:-0}"
    export DXVK_LOG_LEVEL="${DXVK_LOG_LEVEL:-none}"
fi
