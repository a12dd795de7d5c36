# What the tools share, each part in a file of its own under tools/lib:
#   fail.sh         the one line that every failure ends in
#   packages.sh     Debian packages, installed with apt-get when missing
#   apt.sh          the machine's Debian archive, and private apts under build/
#   lua-source.sh   Lua's source, from Debian's lua5.2 source package
#   dxvk.sh         DXVK's Direct3D 9, from Debian's dxvk-wine64 package
#   build.sh        python3, the configure of build/ and the build
#   session.sh      the X display and Wine server that a tool runs things in
# and where things are, in tools/paths.env, which tools/harness reads too.
# Each slow step says what it is before it starts; a step with nothing to do
# says nothing.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/paths.env
source "$ROOT/tools/paths.env"
BUILD="$ROOT/$BUILD"
# The Python that the tools share (tools/harness), for every python3 they run.
export PYTHONPATH="$ROOT/tools${PYTHONPATH:+:$PYTHONPATH}"

# shellcheck source=tools/lib/fail.sh
source "$ROOT/tools/lib/fail.sh"
# shellcheck source=tools/lib/packages.sh
source "$ROOT/tools/lib/packages.sh"
# shellcheck source=tools/lib/apt.sh
source "$ROOT/tools/lib/apt.sh"
# shellcheck source=tools/lib/lua-source.sh
source "$ROOT/tools/lib/lua-source.sh"
# shellcheck source=tools/lib/dxvk.sh
source "$ROOT/tools/lib/dxvk.sh"
# shellcheck source=tools/lib/build.sh
source "$ROOT/tools/lib/build.sh"
# shellcheck source=tools/lib/session.sh
source "$ROOT/tools/lib/session.sh"
