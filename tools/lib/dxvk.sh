# DXVK, the second Direct3D 9 that the program runs on (Direct3D 9 on
# Vulkan, drawn by lavapipe, Mesa's software Vulkan): its d3d9.dll, from
# Debian's dxvk-wine64 package of the suite after the machine's own, which
# holds only Windows DLLs. It goes beside a copy of the program in the
# build's folder that tools/paths.env names (build/dxvk), fetched once through a private apt (apt.sh) from the archive
# that the machine's sources name; apt's signed index checks it.
# shellcheck shell=bash

# The version that the tests were run on. When the archive no longer has
# it, the suite's own is taken, and that is said.
DXVK_TESTED_VERSION=2.6+ds-1

dxvk_folder() {
  echo "$BUILD/$DXVK"
}

# Fetches DXVK's d3d9.dll into that folder, once.
fetch_dxvk() {
  local folder uri suite version available download status=0
  folder=$(dxvk_folder)
  [ -f "$folder/d3d9.dll" ] && return
  step "fetching DXVK" "apt's output is in build/apt.log"
  command -v apt-get >/dev/null ||
    die "DXVK comes from Debian's dxvk-wine64 package, and there is no apt-get here"
  uri=$(machine_archive_or_die)
  suite=$(next_suite "$(system_suite)")
  [ -n "$suite" ] ||
    die "no Debian suite comes after $(system_suite) in /usr/share/distro-info/debian.csv, to" \
      "take DXVK from: update distro-info-data, then run this again"
  set_private_source dxvk "deb [$APT_SOURCE_OPTIONS] $uri $suite main"
  private_apt dxvk update ||
    die "apt could not read $uri $suite for DXVK ($(tail -n 1 "$BUILD/apt.log")): check the" \
      "network and apt's sources, then run this again"
  available=$(private_apt_versions dxvk dxvk-wine64)
  [ -n "$available" ] ||
    die "$uri has no dxvk-wine64 in $suite, which DXVK comes from: check apt's sources, then" \
      "run this again"
  version=$DXVK_TESTED_VERSION
  if ! grep -qxF "$version" <<<"$available"; then
    version=$(head -n 1 <<<"$available")
    echo "$uri $suite no longer has DXVK $DXVK_TESTED_VERSION, the version that was tested:" \
      "taking $version"
  fi
  echo "Fetching DXVK $version from Debian's dxvk-wine64 package ($uri $suite)"
  mkdir -p "$folder"
  download=$(mktemp -d "$folder/download.XXXXXX")
  (cd "$download" && private_apt dxvk download "dxvk-wine64=$version") || status=$?
  # Its Direct3D 9 alone: the other DLLs are not the program's.
  if [ "$status" = 0 ]; then
    dpkg-deb --fsys-tarfile "$download"/dxvk-wine64_*.deb |
      tar -x -C "$download" ./usr/lib/dxvk/wine64/d3d9.dll.so || status=$?
  fi
  if [ "$status" = 0 ]; then
    mv "$download/usr/lib/dxvk/wine64/d3d9.dll.so" "$folder/d3d9.dll"
    echo "$version" >"$folder/version"
  fi
  rm -rf "$download"
  [ "$status" = 0 ] ||
    die "DXVK $version could not be fetched ($(tail -n 1 "$BUILD/apt.log")): check the network," \
      "then run this again"
}
