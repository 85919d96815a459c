#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run, and the further packages
# named as arguments (scripts/fuzz.sh names its toolchain). Quiet and quick when all of them are
# present already.
set -euo pipefail

packages=(
    # toolchain and test frameworks
    g++ cmake make pkg-config git
    libgtest-dev libgmock-dev libbenchmark-dev
    # kit/foundation
    libplist-dev nlohmann-json3-dev libicu-dev libglib2.0-dev
    # kit/graphics
    libcairo2-dev libpango1.0-dev libgdk-pixbuf-2.0-dev librsvg2-dev libjpeg-dev
    fonts-noto-cjk fonts-dejavu-core
    # kit/net and the loopback fake servers
    libcurl4-openssl-dev libssl-dev libcpp-httplib-dev
    # the ad cache
    libsqlite3-dev
    # kit/media
    libsdl2-mixer-dev
    # kit/host: the desktop window and its tests
    libgtk-3-dev libwebkit2gtk-4.1-dev xvfb xauth xdotool imagemagick
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
