#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# apt-get update runs only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libwxgtk3.2-dev libcurl4-openssl-dev libusb-1.0-0-dev libglib2.0-dev
  zlib1g-dev libexpat1-dev libpng-dev libjpeg-dev
  libgtest-dev libgmock-dev
  xvfb xauth x11-utils fonts-liberation2
  ca-certificates openssl python3
)
case "${1:-}" in
  --bench) packages+=(flac zip unzip time timgm6mb-soundfont) ;;
  --fuzz) packages+=(clang) ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
