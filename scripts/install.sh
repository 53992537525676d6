#!/usr/bin/env bash
# Builds the release plug-in and installs Quorlander.clap into the user's CLAP folder (~/.clap).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQL_TESTS=OFF -DQL_BENCH=OFF
# The plug-in and what its build runs (the art generator, the embedding
# tool), none of the other tools.
cmake --build "$build" -j "$(nproc)" --target quorlander_clap
plugin="$build/Quorlander.clap"
if [ ! -f "$plugin" ]; then
  echo "install.sh: the build finished without $plugin" >&2
  exit 1
fi
mkdir -p "$HOME/.clap"
install -m 0755 "$plugin" "$HOME/.clap/Quorlander.clap"
echo "installed $HOME/.clap/Quorlander.clap"
