#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package from an existing build with CPack and checks its
# contents with dpkg-deb; installs nothing.
#   scripts/package-check.sh <build-dir> [<output-dir>]
# The package is written to <output-dir> (default <build-dir>/dist) as
# quorvel-decoder_<version>_<arch>.deb, and its path is the last line printed.
# ./package calls it on its Release build; CI on the build its tests ran on.
set -euo pipefail
build=$(cd "${1:?usage: scripts/package-check.sh <build-dir> [<output-dir>]}" && pwd)
out=${2:-$build/dist}
mkdir -p "$out"
out=$(cd "$out" && pwd)

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake" 2>/dev/null)
[ -n "$version" ] || {
  echo "error: $build is not a configured build of the decoder (no CPackConfig.cmake)" >&2
  exit 1
}
arch=$(dpkg --print-architecture)
deb="$out/quorvel-decoder_${version}_${arch}.deb"
rm -f "$deb"
# CPack installs the build into a staging tree of its own and packs it;
# dpkg-shlibdeps names the libraries the programs need.
log=$(cd "$build" && cpack --config CPackConfig.cmake -G DEB -B "$out" 2>&1) || {
  echo "$log" >&2
  exit 1
}
rm -rf "$out/_CPack_Packages"
[ -f "$deb" ] || {
  echo "error: cpack made no $deb" >&2
  ls "$out" >&2
  exit 1
}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
field() { dpkg-deb --field "$deb" "$1"; }

[ "$(field Package)" = quorvel-decoder ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is $(field Architecture)"
[ "$(field Section)" = hamradio ] || fail "Section is $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(dpkg-deb --field "$deb" Description | wc -l)" -gt 3 ] || fail "the Description has no long text"
depends=$(field Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
done
grep -q 'qcustomplot' <<<"$depends" || fail "Depends lacks QCustomPlot: $depends"
# The caches are refreshed by Debian's triggers: no maintainer scripts.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
[ "$control" = "control md5sums " ] || fail "control members: $control"

files=$(dpkg-deb --contents "$deb")
paths=$(awk '{print $6}' <<<"$files" | sed 's|^\./|/|')
# The one reverse-DNS id, as the desktop entry is named.
app_id=$(sed -n 's|^/usr/share/applications/\(.*\)\.desktop$|\1|p' <<<"$paths")
[ "$(wc -w <<<"$app_id")" -eq 1 ] || fail "not one desktop entry: $app_id"
for path in /usr/bin/quorvel-decoder /usr/bin/quorvel-tlm /usr/libexec/quorvel-decoder/nconvert \
  "/usr/share/applications/$app_id.desktop" "/usr/share/mime/packages/$app_id.xml" \
  "/usr/share/metainfo/$app_id.metainfo.xml" "/usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
  "/usr/share/icons/hicolor/48x48/apps/$app_id.png" /usr/share/man/man1/quorvel-decoder.1.gz \
  /usr/share/man/man1/quorvel-tlm.1.gz /usr/share/bash-completion/completions/quorvel-tlm \
  /usr/share/doc/quorvel-decoder/README.md /usr/share/doc/quorvel-decoder/copyright \
  /usr/share/doc/quorvel-decoder/samples/pass-sample.kss /usr/share/quorvel-decoder/definitions/quorvel4.toml; do
  grep -qx "$path" <<<"$paths" || fail "the package lacks $path"
done
outside=$(grep -v '^/usr/\|^/$\|^/usr$' <<<"$paths" || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
! grep -q '^/usr/local\|^/usr/bin/nconvert$' <<<"$paths" || fail "files in /usr/local or nconvert on the PATH"
# Owned by root, programs executable, the rest not; folders world-readable.
awk '$2 != "root/root" {print "FAIL: owner " $2 " of " $6; bad = 1} END {exit bad}' <<<"$files" >&2 ||
  failures=$((failures + 1))
awk '$6 ~ /\/(bin|libexec\/quorvel-decoder)\/[^\/]+$/ && $1 != "-rwxr-xr-x" {print "FAIL: " $1 " " $6; bad = 1}
     $6 !~ /\/(bin|libexec\/quorvel-decoder)\/[^\/]+$/ && $1 ~ /^-/ && $1 != "-rw-r--r--" {print "FAIL: " $1 " " $6; bad = 1}
     $1 ~ /^d/ && $1 != "drwxr-xr-x" {print "FAIL: " $1 " " $6; bad = 1}
     END {exit bad}' <<<"$files" >&2 || failures=$((failures + 1))
# The programs are stripped of their debugging sections.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb --extract "$deb" "$work"
for program in usr/bin/quorvel-decoder usr/bin/quorvel-tlm usr/libexec/quorvel-decoder/nconvert; do
  file "$work/$program" | grep -q ', stripped' || fail "$program is not stripped"
done

if [ "$failures" -ne 0 ]; then
  echo "$deb: $failures problems" >&2
  exit 1
fi
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) KiB, $(grep -c '^-' <<<"$files") files, Installed-Size $(field Installed-Size) KiB"
echo "$deb"
