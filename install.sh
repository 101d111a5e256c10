#!/usr/bin/env bash
# Fen RXB-2: installs the missing Debian packages, builds both plug-in modules and installs them
# with their installation data (skin, sprite containers, factory presets, installation record).
#
#  as root:    VST 3 into /usr/local/lib/vst3, VST 2 into /usr/local/lib/vst (where every host
#              looks for system-wide plug-ins), data into /usr/local/share/Tarnwick/Fen RXB-2;
#  as a user:  VST 3 into ~/.vst3, VST 2 into ~/.vst, data into ~/.local/share/Tarnwick/Fen RXB-2
#              (or under $XDG_DATA_HOME); the packages are installed with sudo.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$src/build-release"

# Without root and without sudo nothing here can install the packages: say what to run instead
# before doing anything.
if [ "$(id -u)" -ne 0 ] && ! command -v sudo > /dev/null 2>&1; then
    "$src/tools/install-packages.sh" --check || {
        echo
        echo "install.sh needs the Debian packages above, and sudo is not available to install them."
        echo "Either run it as root, which installs for every user:"
        echo "    su -c '$src/install.sh'"
        echo "or have root install the packages, then run it again as yourself:"
        echo "    su -c '$src/tools/install-packages.sh'"
        exit 1
    }
fi

"$src/tools/install-packages.sh"

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRXB2_BUILD_TESTS=OFF -DRXB2_BUILD_BENCH=OFF
cmake --build "$build" --parallel "$(nproc)"

product="$(sed -n 's/^set(RXB2_PRODUCT_NAME "\(.*\)")$/\1/p' "$src/CMakeLists.txt")"
maker="$(sed -n 's/^set(RXB2_MAKER_NAME "\(.*\)")$/\1/p' "$src/CMakeLists.txt")"
artefacts="$build/plugin/rxb2_plugin_artefacts/Release"

if [ "$(id -u)" -eq 0 ]; then
    vst3_dir="/usr/local/lib/vst3"
    vst2_dir="/usr/local/lib/vst"
    data="/usr/local/share/$maker/$product"
else
    vst3_dir="$HOME/.vst3"
    vst2_dir="$HOME/.vst"
    data="${XDG_DATA_HOME:-$HOME/.local/share}/$maker/$product"
fi

mkdir -p "$vst3_dir" "$vst2_dir" "$data"
rm -rf "$vst3_dir/$product.vst3"
cp -R "$artefacts/VST3/$product.vst3" "$vst3_dir/"
chmod -R a+rX "$vst3_dir/$product.vst3"
install -m 755 "$artefacts/VST/lib$product.so" "$vst2_dir/$product.so"

rm -rf "$data/assets_box"
cp -R "$build/data/." "$data/"
chmod -R a+rX "$data"

echo
echo "Installed:"
echo "  VST 3:  $vst3_dir/$product.vst3"
echo "  VST 2:  $vst2_dir/$product.so"
echo "  data:   $data"
