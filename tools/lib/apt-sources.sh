# apt's sources, as the installer writes them (one-line entries in
# /etc/apt/sources.list) and as newer systems do (deb822 paragraphs in
# /etc/apt/sources.list.d/*.sources), and the one entry the tools may add:
# a deb-src entry, for the Lua source. The edit is said before it is made.
# shellcheck shell=bash

APT_SOURCES_DIR=${APT_SOURCES_DIR:-/etc/apt}
MYGAME_DEB_SRC="$APT_SOURCES_DIR/sources.list.d/mygame-deb-src.sources"

# Every enabled entry, one line each: TYPE URI SUITE SIGNED-BY ("-" for none).
apt_source_entries() {
  local one_line=() deb822=() file
  for file in "$APT_SOURCES_DIR/sources.list" "$APT_SOURCES_DIR"/sources.list.d/*.list; do
    [ -f "$file" ] && one_line+=("$file")
  done
  for file in "$APT_SOURCES_DIR"/sources.list.d/*.sources; do
    [ -f "$file" ] && deb822+=("$file")
  done
  if [ ${#one_line[@]} -gt 0 ]; then
    # deb [ options ] uri suite components...
    awk '{ sub(/#.*/, "") }
      $1 != "deb" && $1 != "deb-src" { next }
      { type = $1; signed = "-"; i = 2
        if ($i ~ /^\[/) {
          options = ""
          for (; i <= NF; i++) { options = options " " $i; if ($i ~ /\]$/) { i++; break } }
          if (match(options, /signed-by=[^] ]+/)) signed = substr(options, RSTART + 10, RLENGTH - 10)
        }
        if (i + 1 <= NF) print type, $i, $(i + 1), signed }' "${one_line[@]}"
  fi
  if [ ${#deb822[@]} -gt 0 ]; then
    # Paragraphs of "Field: value" lines; one entry for each type, URI and suite.
    awk 'function flush(   t, u, s, nt, nu, ns, a, b, c) {
          if (enabled != "no") {
            nt = split(types, t, " "); nu = split(uris, u, " "); ns = split(suites, s, " ")
            for (a = 1; a <= nt; a++) for (b = 1; b <= nu; b++) for (c = 1; c <= ns; c++)
              print t[a], u[b], s[c], (signed == "" ? "-" : signed)
          }
          types = uris = suites = signed = enabled = ""
        }
        FNR == 1 { flush() }
        /^[[:space:]]*#/ { next }
        /^[[:space:]]*$/ { flush(); next }
        /^[[:space:]]/ { next }
        { key = tolower(substr($0, 1, index($0, ":") - 1)); value = substr($0, index($0, ":") + 1)
          gsub(/^[[:space:]]+|[[:space:]]+$/, "", value)
          if (key == "types") types = value
          else if (key == "uris") uris = value
          else if (key == "suites") suites = value
          else if (key == "signed-by") signed = value
          else if (key == "enabled") enabled = tolower(value) }
        END { flush() }' "${deb822[@]}"
  fi
}

system_suite() {
  # shellcheck disable=SC1091
  (. /etc/os-release && echo "${VERSION_CODENAME:-}")
}

has_deb_src() {
  apt_source_entries | awk '$1 == "deb-src" { found = 1 } END { exit !found }'
}

# Adds a deb-src entry for the system's own suite, from the Debian archive
# that its deb entries already name; stops with the line to add when they
# name none.
add_deb_src() {
  local suite entry uri signed
  suite=$(system_suite)
  entry=$(apt_source_entries | awk -v suite="$suite" '
    $1 == "deb" && $3 == suite { print $2, $4; found = 1; exit }
    $1 == "deb" && !first && $3 !~ /-/ { first = $2 " " $4 }
    END { if (!found && first) print first }')
  if [ -z "$suite" ] || [ -z "$entry" ]; then
    die "apt's sources have no deb-src entry, and no Debian archive to take one from: add the" \
      "line 'deb-src URI ${suite:-bookworm} main', with the URI of a Debian archive, to" \
      "$APT_SOURCES_DIR/sources.list, then run this again"
  fi
  read -r uri signed <<<"$entry"
  echo "apt's sources have no deb-src entry, which the Lua source needs: adding" \
    "$MYGAME_DEB_SRC (deb-src $uri $suite main); remove that file to undo it"
  {
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n' "$uri" "$suite"
    # The same keys as the deb entry: apt refuses two entries of one archive
    # that trust different ones.
    [ "$signed" = - ] || printf 'Signed-By: %s\n' "$signed"
  } | as_root tee "$MYGAME_DEB_SRC" >/dev/null
}
