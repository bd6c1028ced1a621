#!/usr/bin/env bash
# Installs the Debian packages the game needs to build, run, test and package (the last line:
# the checks of the menu entry and the metainfo, and what cpack needs for the Debian package).
# Sourced by scripts/play and scripts/test; uses sudo when not root.
set -euo pipefail

DRONESIM_PACKAGES=(
  g++ cmake make pkg-config
  libsdl2-dev libx11-dev libepoxy-dev libgl1-mesa-dri libegl1 libegl-mesa0 libegl-dev libgl-dev
  libimgui-dev libbullet-dev libopenal-dev libsqlite3-dev nlohmann-json3-dev libglm-dev
  libstb-dev libspdlog-dev libfmt-dev libcli11-dev libcpp-httplib-dev libpqxx-dev libssl-dev postgresql libenet-dev
  libgtest-dev googletest libgmock-dev libbenchmark-dev fonts-dejavu-core
  desktop-file-utils appstream dpkg-dev file
)

dronesim_install_deps() {
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  # Outside CI, a machine that already has every package skips the slow package index update.
  local status
  if [ -z "${CI:-}" ] && status=$(dpkg-query -W -f='${Status}\n' "${DRONESIM_PACKAGES[@]}" 2>/dev/null) \
      && ! grep -qv 'install ok installed' <<<"$status"; then
    return 0
  fi
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${DRONESIM_PACKAGES[@]}"
}

# Configures and builds into the given folder; extra arguments go to cmake.
dronesim_build() {
  local dir="$1"; shift
  cmake -S "$(dirname "${BASH_SOURCE[0]}")/.." -B "$dir" "$@"
  cmake --build "$dir" -j "$(nproc)"
}
