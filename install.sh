#!/usr/bin/env bash
# Fen RXB-2: installs the missing Debian packages, builds both plug-in modules and installs
#  - the VST 3 bundle into ~/.vst3/Fen RXB-2.vst3 and the VST 2 module into ~/.vst/,
#  - the installation data (skin, sprite containers, factory presets, installation record) into
#    the installation folder: /usr/local/share/Tarnwick/Fen RXB-2 as root, else
#    ~/.local/share/Tarnwick/Fen RXB-2 (or under $XDG_DATA_HOME).
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$src/build-release"

"$src/tools/install-packages.sh"

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRXB2_BUILD_TESTS=OFF -DRXB2_BUILD_BENCH=OFF
cmake --build "$build" --parallel "$(nproc)"

artefacts="$build/plugin/rxb2_plugin_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.vst"
rm -rf "$HOME/.vst3/Fen RXB-2.vst3"
cp -R "$artefacts/VST3/Fen RXB-2.vst3" "$HOME/.vst3/"
install -m 755 "$artefacts/VST/libFen RXB-2.so" "$HOME/.vst/Fen RXB-2.so"

if [ "$(id -u)" -eq 0 ]; then
    data="/usr/local/share/Tarnwick/Fen RXB-2"
else
    data="${XDG_DATA_HOME:-$HOME/.local/share}/Tarnwick/Fen RXB-2"
fi
mkdir -p "$data"
rm -rf "$data/assets_box"
cp -R "$build/data/." "$data/"

echo
echo "Installed:"
echo "  VST 3:  $HOME/.vst3/Fen RXB-2.vst3"
echo "  VST 2:  $HOME/.vst/Fen RXB-2.so"
echo "  data:   $data"
