#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs; skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git clang clang-format libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev-tools qt6-svg-dev
  qt6-pdf-dev qt6-multimedia-dev qt6-webengine-dev
  qt6-httpserver-dev qt6-websockets-dev libxkbcommon-dev
  qt6-l10n-tools libqt6opengl6-dev libgl-dev
  libquazip1-qt6-dev qtkeychain-qt6-dev libspdlog-dev libfmt-dev zlib1g-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libmosquitto-dev mosquitto mosquitto-clients ca-certificates openssl libssl-dev
  qt6-qpa-plugins fonts-noto-cjk fonts-dejavu-core
  xvfb xauth x11-apps imagemagick curl libxcb1-dev libxcb-composite0-dev xdotool
  espeak-ng sox ghostscript lame ffmpeg
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  pulseaudio pulseaudio-utils libpulse-dev gdb
  gstreamer1.0-plugins-bad gstreamer1.0-nice gstreamer1.0-pulseaudio
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "All build and test packages are present."
fi
