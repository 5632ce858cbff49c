#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installed tree, checked as a desktop and a shell would use it. The
# install check puts it into a DESTDIR with the package's prefix (/usr); every
# other check reads it there.
#   installed_tree_test.sh <check>     (install, files, desktop, metainfo,
#                                       mime, man, docs-drift, decode,
#                                       completion, clean)
# The environment names the build: BUILD_DIR, SOURCE_DIR, DESTDIR,
# QUORVEL_VERSION, QUORVEL_APP_ID, QUORVEL_GUI (ON/OFF).
set -euo pipefail
export LC_ALL=C.UTF-8 TZ=UTC
check=$1
root="$DESTDIR/usr"
id=$QUORVEL_APP_ID
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The files an installation must hold (paths below /usr).
expected_files() {
  echo bin/quorvel-tlm
  echo share/man/man1/quorvel-tlm.1.gz
  echo share/bash-completion/completions/quorvel-tlm
  echo share/doc/quorvel-decoder/README.md
  echo share/doc/quorvel-decoder/copyright
  echo share/doc/quorvel-decoder/samples/pass-sample.kss
  echo share/doc/quorvel-decoder/samples/pass-sample.txt
  echo share/doc/quorvel-decoder/samples/limits.ini
  echo share/quorvel-decoder/definitions/quorvel4.toml
  echo share/doc/quorvel-decoder/docs/window.png
  echo share/doc/quorvel-decoder/docs/grafana/quorvel4-housekeeping.json
  [ "$QUORVEL_GUI" = ON ] || return 0
  echo bin/quorvel-decoder
  echo libexec/quorvel-decoder/nconvert
  echo share/man/man1/quorvel-decoder.1.gz
  echo "share/applications/$id.desktop"
  echo "share/mime/packages/$id.xml"
  echo "share/metainfo/$id.metainfo.xml"
  echo "share/icons/hicolor/scalable/apps/$id.svg"
  for side in 16 22 24 32 48 64 128 256; do echo "share/icons/hicolor/${side}x${side}/apps/$id.png"; done
}

case $check in
install)
  rm -rf "$DESTDIR"
  DESTDIR="$DESTDIR" cmake --install "$BUILD_DIR" --prefix /usr >/dev/null
  ;;

clean)
  rm -rf "$DESTDIR"
  ;;

files)
  while read -r f; do
    [ -f "$root/$f" ] || fail "missing /usr/$f"
  done < <(expected_files)
  for program in bin/quorvel-tlm bin/quorvel-decoder libexec/quorvel-decoder/nconvert; do
    [ -e "$root/$program" ] || continue
    [ -x "$root/$program" ] || fail "/usr/$program is not executable"
  done
  # The converter's name belongs to another tool: never on the PATH.
  [ ! -e "$root/bin/nconvert" ] || fail "nconvert is installed on the PATH"
  # Nothing outside /usr, nothing the list does not know, no build tools.
  extra=$(cd "$DESTDIR" && find . -mindepth 1 -maxdepth 1 ! -name usr)
  [ -z "$extra" ] || fail "installed outside /usr: $extra"
  unexpected=$(comm -13 <(expected_files | sort) <(cd "$root" && find . -type f | sed 's|^\./||' |
    grep -v '^share/doc/quorvel-decoder/docs/' | sort))
  [ -z "$unexpected" ] || fail "installed but not expected: $unexpected"
  # Every program answers --version with the project's version, without a display.
  for program in quorvel-tlm quorvel-decoder; do
    [ -x "$root/bin/$program" ] || continue
    got=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/bin/$program" --version) ||
      fail "$program --version failed"
    [ "$got" = "$program (QUORVEL-4 telemetry decoder) $QUORVEL_VERSION" ] ||
      fail "$program --version says: $got"
  done
  ;;

desktop)
  entry="$root/share/applications/$id.desktop"
  out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate has remarks: $out"
  grep -qx 'Exec=quorvel-decoder %F' "$entry" || fail "Exec is not 'quorvel-decoder %F'"
  grep -qx 'MimeType=application/x-kiss-recording;' "$entry" || fail "MimeType is not the KISS recording"
  grep -q '^Categories=.*HamRadio;' "$entry" || fail "Categories lack HamRadio"
  grep -qx "Icon=$id" "$entry" || fail "Icon is not $id"
  ;;

metainfo)
  out=$(appstreamcli validate --no-net --strict --explain "$root/share/metainfo/$id.metainfo.xml" 2>&1) ||
    fail "appstreamcli validate: $out"
  echo "$out"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$root/share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo does not launch $id.desktop"
  grep -q '<screenshot type="default">' "$root/share/metainfo/$id.metainfo.xml" || fail "no screenshot"
  grep -q '<project_license>GPL-3.0-or-later</project_license>' "$root/share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo does not name the licence"
  ;;

mime)
  xml="$root/share/mime/packages/$id.xml"
  out=$(xmllint --noout "$xml" 2>&1) || fail "xmllint: $out"
  # The MIME database made from the installed package alone knows *.kss.
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/mime/packages"
  cp "$xml" "$work/mime/packages/"
  out=$(XDG_DATA_HOME="$work" XDG_DATA_DIRS="$work" update-mime-database "$work/mime" 2>&1) ||
    fail "update-mime-database: $out"
  [ -z "$out" ] || fail "update-mime-database has remarks: $out"
  grep -q ':application/x-kiss-recording:\*\.kss' "$work/mime/globs2" ||
    fail "*.kss is not application/x-kiss-recording: $(cat "$work/mime/globs2")"
  ;;

copyright)
  # Debian's machine-readable form: the format line first, every file
  # covered, and each licence named by a file paragraph given in full.
  file="$root/share/doc/quorvel-decoder/copyright"
  head -1 "$file" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright: no DEP-5 format line"
  awk 'BEGIN {RS = ""} /^Files: \*\n/ && /\nLicense: GPL-3.0-or-later\n/ {found = 1} END {exit !found}' "$file" ||
    fail "copyright: no paragraph of every file under GPL-3.0-or-later"
  for name in $(sed -n 's/^License: //p' "$file" | sort -u); do
    grep -A1 -x "License: $name" "$file" | grep -q '^ ' || fail "copyright: licence $name has no text"
  done
  ! grep -q '@[A-Z_]*@' "$file" || fail "copyright: a setting left unconfigured"
  grep -q 'GNU GENERAL PUBLIC LICENSE' "$SOURCE_DIR/LICENSE" || fail "LICENSE is not the GPL"
  ;;

man)
  for page in "$root"/share/man/man1/*.1.gz; do
    out=$(MANWIDTH=80 man --warnings=w -E UTF-8 -l "$page" 2>&1 >/dev/null) || fail "man -l $page failed: $out"
    [ -z "$out" ] || fail "$(basename "$page"): $out"
    # A terminal without UTF-8 reads it too, without groff's complaints.
    out=$(LC_ALL=C MANWIDTH=80 man --warnings=w -E ascii -l "$page" 2>&1 >/dev/null) || fail "man -E ascii -l $page failed: $out"
    [ -z "$out" ] || fail "$(basename "$page") without UTF-8: $out"
    MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null | grep -q '^EXAMPLES' || fail "$(basename "$page") has no EXAMPLES"
  done
  ;;

docs-drift)
  # Every subcommand and option quorvel-tlm knows is in its man page and its
  # completion: a new one cannot be shipped undocumented.
  tlm="$BUILD_DIR/bin/quorvel-tlm"
  page="$SOURCE_DIR/packaging/man/quorvel-tlm.1.in"
  completion="$SOURCE_DIR/packaging/bash-completion/quorvel-tlm"
  commands=$("$tlm" --help | awk 'tolower($0) ~ /^subcommands:/ {on = 1; next} on && NF {print $1}')
  [ -n "$commands" ] || fail "no subcommands in quorvel-tlm --help"
  for command in $commands; do
    grep -q "^\.B[IR]* $command\b" "$page" || fail "man page: no command $command"
    grep -qw "$command" "$completion" || fail "completion: no command $command"
    for option in $("$tlm" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
      grep -q -- "$(sed 's/-/\\\\-/g' <<<"$option")" "$page" || fail "man page: no $command $option"
      grep -q -- "$option" "$completion" || fail "completion: no $command $option"
    done
  done
  # Every conf.ini key the window reads is in the window's man page.
  window_page="$SOURCE_DIR/packaging/man/quorvel-decoder.1.in"
  keys=$(grep -o 'key == "[A-Z_]*"' "$SOURCE_DIR/app/configuration.cpp" | cut -d'"' -f2)
  [ -n "$keys" ] || fail "no conf.ini keys found in app/configuration.cpp"
  for key in $keys; do
    grep -q "^\.BI $key " "$window_page" || fail "man page quorvel-decoder: no conf.ini key $key"
  done
  ;;

decode)
  # The installed program reads the installed samples to the same bytes as
  # the build's program reads the repository's.
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  for sample in pass-sample.kss pass-sample.txt; do
    for format in csv influx; do
      "$root/bin/quorvel-tlm" decode "$root/share/doc/quorvel-decoder/samples/$sample" --format "$format" \
        --decimal-separator . $([ $format = influx ] && echo --station test) --csv "$work/installed" 2>/dev/null ||
        fail "installed quorvel-tlm cannot decode $sample"
      "$BUILD_DIR/bin/quorvel-tlm" decode "$SOURCE_DIR/samples/$sample" --format "$format" \
        --decimal-separator . $([ $format = influx ] && echo --station test) --csv "$work/built" 2>/dev/null ||
        fail "quorvel-tlm of the build cannot decode $sample"
      [ -s "$work/built" ] || fail "nothing decoded from $sample"
      cmp -s "$work/installed" "$work/built" || fail "$sample as $format: the installed program decodes other bytes"
    done
  done
  ;;

completion)
  completion="$root/share/bash-completion/completions/quorvel-tlm"
  bash -n "$completion" || fail "bash -n $completion"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  touch "$work/pass one.kss" "$work/pass2.txt" "$work/limits.ini"
  # Each case: the words typed so far (the last one being completed) | what is offered.
  cases=(
    "quorvel-tlm dec|decode"
    "quorvel-tlm de|decode definitions"
    "quorvel-tlm |check decode definitions explain listen passes serve submit summary --help --version"
    "quorvel-tlm decode --f|--format"
    "quorvel-tlm decode --format |csv influx"
    "quorvel-tlm decode pass|pass one.kss pass2.txt"
    "quorvel-tlm check pass2.txt --limits li|limits.ini"
    "quorvel-tlm listen --kiss-out=pa|pass one.kss pass2.txt"
    "quorvel-tlm listen --re|--reconnect"
    "quorvel-tlm serve pass2.txt --l|--loop"
    "quorvel-tlm passes pass2.txt --l|--limits"
    "quorvel-tlm explain pass|pass one.kss pass2.txt"
    "quorvel-tlm explain pass2.txt --|--record --definitions --help"
    "quorvel-tlm decode pass2.txt --definitions li|limits.ini"
    "quorvel-tlm explain pass2.txt --record |"
    "quorvel-tlm definitions --|--to-csv --from-csv --help"
    "quorvel-tlm definitions --from-csv pass|pass one.kss pass2.txt"
    "quorvel-tlm submit pass2.txt --l|--latitude --longitude"
    "quorvel-tlm listen --sids-url http://x/ --c|--callsign --connect-timeout --count --csv"
  )
  for c in "${cases[@]}"; do
    line=${c%%|*}
    got=$(cd "$work" && bash --norc --noprofile -c '
      source "$1"
      line=$2
      read -r -a COMP_WORDS <<<"$line"
      [[ $line == *" " ]] && COMP_WORDS+=("")
      # bash splits --option=value at "=" for completion.
      if [[ ${COMP_WORDS[-1]} == --*=* ]]; then
        last=${COMP_WORDS[-1]}
        unset "COMP_WORDS[-1]"
        COMP_WORDS+=("${last%%=*}" "=" "${last#*=}")
      fi
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMP_LINE=$line
      COMP_POINT=${#line}
      compspec=$(complete -p quorvel-tlm) || exit 3
      function=$(sed -n "s/.*-F \([^ ]*\) .*/\1/p" <<<"$compspec")
      "$function" quorvel-tlm "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
      printf "%s\n" "${COMPREPLY[@]}" | sort
    ' completion "$completion" "$line") || fail "completing '$line' failed"
    # The offers, one a line; "pass one.kss" is one name.
    expected=$(sed 's/pass one\.kss/pass_one.kss/' <<<"${c#*|}" | tr ' ' '\n' | sed 's/pass_one\.kss/pass one.kss/' | sort)
    [ "$got" = "$expected" ] || fail "completing '$line': offered [$(tr '\n' ',' <<<"$got")] not [$(tr '\n' ',' <<<"$expected")]"
  done
  ;;

*)
  echo "unknown check $check" >&2
  exit 2
  ;;
esac

[ "$failures" -eq 0 ]
