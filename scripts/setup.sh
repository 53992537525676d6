#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  valgrind binutils
  libcairo2-dev libstb-dev zlib1g-dev
  # Text: the headers of fontconfig, FreeType, FriBidi and HarfBuzz (the
  # libraries are opened at run time), and for the tests fonts for what
  # the embedded typeface lacks: Hebrew, Arabic and the other scripts of
  # Noto, a compact CJK font and the desktop's colour emoji font.
  libfontconfig-dev libfreetype-dev libfribidi-dev libharfbuzz-dev
  fonts-noto-core fonts-droid-fallback fonts-noto-color-emoji
  # The editor window: X headers (the plug-in opens the libraries at run
  # time), and for the tests and the test host an X server and XTest, a
  # cursor theme for the pointer shapes, and setxkbmap to change the
  # keyboard layout under the editor.
  libxcb1-dev libxcb-shm0-dev libxcb-xkb-dev libxkbcommon-dev libxkbcommon-x11-dev
  libx11-dev libxcursor-dev
  libxcb-xtest0-dev xvfb adwaita-icon-theme x11-xkb-utils
  # The file dialogs: D-Bus headers (libdbus-1 is opened at run time), and
  # for the tests a session bus with a fake desktop portal in Python.
  libdbus-1-dev dbus dbus-x11 python3-dbus python3-gi
  # The fuzz build (scripts/fuzz.sh).
  clang-16 libclang-rt-16-dev
  # The source layout check (scripts/check-format.sh).
  clang-format
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
else
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
