#!/usr/bin/env bash
# Manual check (not part of the tests; needs Debian's ardour package): Ardour's own scanners find
# the installed modules in the system or user plug-in folders, and a headless Ardour session
# (Dummy backend) loads the VST 3 and the VST 2 module on a track and rolls the transport.
#   tools/ardour/check-installed-modules.sh [VST3 bundle] [VST2 module]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ "$(id -u)" -eq 0 ]; then
    vst3="${1:-/usr/local/lib/vst3/Fen RXB-2.vst3}"
    vst2="${2:-/usr/local/lib/vst/Fen RXB-2.so}"
else
    vst3="${1:-$HOME/.vst3/Fen RXB-2.vst3}"
    vst2="${2:-$HOME/.vst/Fen RXB-2.so}"
fi
command -v ardour7-lua > /dev/null || { echo "ardour7-lua not found: apt-get install ardour" >&2; exit 2; }
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$vst3"
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst-scanner -f "$vst2"
session="$(mktemp -d)"
trap 'rm -rf "$session"' EXIT
sed "s|/tmp/ardour-rxb2/session|$session/session|" "$here/load-both-modules.lua" > "$session/check.lua"
output="$(cd "$session" && timeout 300 ardour7-lua "$session/check.lua" 2>&1)"
echo "$output" | grep -E "new_plugin|parameters|transport ran|Error" || true
if echo "$output" | grep -q "Error" || [ "$(echo "$output" | grep -c "new_plugin .*: true")" -ne 2 ]; then
    echo "FAILED: Ardour did not load both modules" >&2
    exit 1
fi
echo "Ardour loaded both modules."
