# Debian packages: what the tools need, installed with apt-get when missing.
# apt's own output goes to build/apt.log and is shown only when apt fails.
# shellcheck shell=bash

# shellcheck disable=SC2034 # installed by prepare (build.sh)
PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  mingw-w64-x86-64-dev googletest wine wine64 xvfb openbox x11-utils xdotool
  libgl1-mesa-dri mesa-vulkan-drivers libvulkan1 python3 python3-pytest python3-pytest-timeout
  python3-pil procps psmisc ca-certificates distro-info-data shellcheck clang libclang-rt-14-dev)

as_root() {
  if [ "$(id -u)" = 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    die "'$*' needs root, and there is no sudo: run this as root, or install sudo"
  fi
}

apt_quietly() {
  local log="$BUILD/apt.log"
  mkdir -p "$BUILD"
  if ! as_root env DEBIAN_FRONTEND=noninteractive apt-get -q "$@" >>"$log" 2>&1; then
    tail -n 20 "$log" >&2
    die "apt-get $1 failed; the end of its output is above, all of it in ${log#"$ROOT"/}"
  fi
}

plural() {
  if [ "$1" = 1 ]; then echo "1 $2"; else echo "$1 $2s"; fi
}

# Installs those of the given packages that are missing, without the
# packages that they only recommend.
install_missing_packages() {
  local missing=() package bytes
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} = 0 ] && return
  command -v apt-get >/dev/null ||
    die "these packages are missing, and there is no apt-get to install them: ${missing[*]}"
  step "installing packages" "apt's output is in build/apt.log"
  echo "Installing $(plural ${#missing[@]} package) with apt-get: ${missing[*]}"
  apt_quietly update
  bytes=$(apt-get install --print-uris -qq --no-install-recommends "${missing[@]}" 2>/dev/null |
    awk '{ sum += $3 } END { print sum + 0 }' || echo 0)
  echo "  $((bytes / 1000000)) MB to download; this takes a minute or two, once"
  apt_quietly install -y --no-install-recommends "${missing[@]}"
}
