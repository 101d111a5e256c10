#!/usr/bin/env bash
# Installs the Debian packages of tools/debian-packages.txt that are missing. Non-interactive;
# uses sudo when not run as root. With --check it only lists the missing ones and exits 1 when
# any is missing (0 otherwise), installing nothing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mapfile -t wanted < <(grep -v '^\s*#' "$here/debian-packages.txt" | sed '/^\s*$/d')
missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "All required Debian packages are installed."
    exit 0
fi
if [ "${1:-}" = "--check" ]; then
    echo "Missing Debian packages: ${missing[*]}"
    exit 1
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo > /dev/null 2>&1; then
        echo "Missing Debian packages: ${missing[*]}" >&2
        echo "Not root and no sudo: install them as root (su -c 'apt-get install -y ${missing[*]}'), then run this again." >&2
        exit 1
    fi
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
