#!/usr/bin/env bash
# Builds the release plug-in and installs Quorlander.clap into the user's CLAP folder (~/.clap).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQL_TESTS=OFF -DQL_BENCH=OFF
cmake --build "$build" -j "$(nproc)"
plugin="$build/Quorlander.clap"
if [ -f "$plugin" ]; then
  mkdir -p "$HOME/.clap"
  install -m 0755 "$plugin" "$HOME/.clap/Quorlander.clap"
  echo "installed $HOME/.clap/Quorlander.clap"
else
  echo "built the components; the plug-in binary is not part of this version yet"
fi
