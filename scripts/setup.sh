# SPDX-License-Identifier: GPL-3.0-or-later
# Shared set-up for ./run, ./test, bench/run and ./fuzz: installs what is missing on a
# Debian 12 machine, then configures and builds. Sourced, not run.
#   quorvel_install_packages [extra packages...]
#   quorvel_build <build-dir> [cmake options...]

QUORVEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QUORVEL_PACKAGES=(
  cmake ninja-build g++ lld pkg-config
  qt6-base-dev libqcustomplot-dev libcli11-dev libtomlplusplus-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core fonts-dejavu-extra
  dbus-daemon dbus-bin dunst
  influxdb influxdb-client
  qt6-svg-dev
  dpkg-dev file
  clang-tidy clang-format
  desktop-file-utils appstream libxml2-utils shared-mime-info man-db groff-base
)

quorvel_install_packages() {
  local wanted=("${QUORVEL_PACKAGES[@]}" "$@") missing=() p
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      echo "error: these packages are missing and I am not root and have no sudo: ${missing[*]}" >&2
      return 1
    fi
  fi
  # The package lists once a run: the second pass's set-up finds them fresh.
  if [ -z "${QUORVEL_APT_UPDATED:-}" ]; then
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q || return 1
    QUORVEL_APT_UPDATED=1
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# What an operator's desktop has and a minimal machine lacks: the fonts
# desktops ship (fontconfig then answers "Consolas" or "MS Sans Serif" with
# Noto or Liberation instead of DejaVu) and a locale whose decimal separator
# is ','. The second pass of ./test runs under these.
QUORVEL_DESKTOP_PACKAGES=(fonts-noto-core fonts-noto-mono fonts-liberation2 locales tzdata)
QUORVEL_DESKTOP_LOCALE=de_DE.UTF-8

quorvel_install_desktop_environment() {
  quorvel_install_packages "${QUORVEL_DESKTOP_PACKAGES[@]}" || return 1
  if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Generating the locale $QUORVEL_DESKTOP_LOCALE"
    "${sudo[@]}" localedef -i de_DE -c -f UTF-8 "$QUORVEL_DESKTOP_LOCALE" || return 1
  fi
}

quorvel_build() {
  local dir="$1"; shift
  cmake -S "$QUORVEL_ROOT" -B "$dir" -G Ninja "$@" >/dev/null || return 1
  cmake --build "$dir" --parallel "$(nproc)"
}
