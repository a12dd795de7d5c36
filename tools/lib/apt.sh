# apt, read and used without changing the machine's configuration. The
# archive comes from the machine's own sources, as apt itself reads them
# (apt-get indextargets, both formats); what the tools fetch from it (the
# Lua source, DXVK) goes through a private apt of their own under build/,
# with its own list, state and cache, checked by Debian's archive keys.
# shellcheck shell=bash

# Where apt's sources are: the machine's, or a test's own folder.
APT_SOURCES_DIR=${APT_SOURCES_DIR:-/etc/apt}
APT_KEYRING=/usr/share/keyrings/debian-archive-keyring.gpg
# The options of each private source line: the keys that sign the index.
# A test of a made-up archive sets its own.
APT_SOURCE_OPTIONS=${APT_SOURCE_OPTIONS:-signed-by=$APT_KEYRING}

system_suite() {
  # shellcheck disable=SC1091
  (. /etc/os-release && echo "${VERSION_CODENAME:-}")
}

# The URI of the Debian archive that the machine's deb entries name for
# its own suite, or else for any suite without a dash (not -updates or
# -security); nothing when they name none.
machine_archive() {
  local suite
  suite=$(system_suite)
  # shellcheck disable=SC2016 # apt's own fields, not the shell's
  apt-get -o Dir::Etc::SourceList="$APT_SOURCES_DIR/sources.list" \
    -o Dir::Etc::SourceParts="$APT_SOURCES_DIR/sources.list.d" \
    indextargets --no-release-info --format '$(TARGET_OF) $(REPO_URI) $(RELEASE)' 2>/dev/null |
    awk -v suite="$suite" '
      $1 == "deb" && $3 == suite { print $2; found = 1; exit }
      $1 == "deb" && !first && $3 !~ /-/ { first = $2 }
      END { if (!found && first) print first }'
}

# The machine's archive, or the one-line failure that says what to add.
machine_archive_or_die() {
  local uri suite
  uri=$(machine_archive)
  suite=$(system_suite)
  [ -n "$uri" ] ||
    die "apt's sources name no Debian archive: add the line 'deb URI ${suite:-bookworm} main'," \
      "with the URI of a Debian archive, to $APT_SOURCES_DIR/sources.list, then run this again"
  echo "$uri"
}

# The suite after the given one, by Debian's own list of its releases
# (distro-info-data); nothing for the last.
next_suite() {
  awk -F, -v suite="$1" '
    found && $3 != "sid" && $3 != "experimental" { print $3; exit }
    $3 == suite { found = 1 }' /usr/share/distro-info/debian.csv
}

# A private apt, NAME, under build/apt/NAME, of one source line.
private_apt_folder() {
  echo "$BUILD/apt/$1"
}

set_private_source() {
  local folder
  folder=$(private_apt_folder "$1")
  mkdir -p "$folder/state/lists/partial" "$folder/cache/archives/partial" "$folder/parts"
  echo "$2" >"$folder/sources.list"
}

# TOOL (apt-get, apt-cache) on the private apt NAME alone.
on_private_apt() {
  local tool=$1 folder
  folder=$(private_apt_folder "$2")
  shift 2
  "$tool" -o Dir::State="$folder/state" -o Dir::Cache="$folder/cache" \
    -o Dir::Etc::SourceList="$folder/sources.list" -o Dir::Etc::SourceParts="$folder/parts" "$@"
}

# apt-get on the private apt NAME, its output to build/apt.log.
private_apt() {
  on_private_apt apt-get "$1" -q "${@:2}" >>"$BUILD/apt.log" 2>&1
}

# The versions of a package that the private apt NAME has, newest first.
private_apt_versions() {
  on_private_apt apt-cache "$1" madison "$2" 2>/dev/null | awk -F'|' '{ gsub(/ /, "", $2); print $2 }'
}
