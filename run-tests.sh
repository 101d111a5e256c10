#!/usr/bin/env bash
# Fen RXB-2: builds everything (modules, tools, tests, benchmarks) and runs every test through
# ctest. Tests that need a display run under xvfb-run when no display is set.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${RXB2_BUILD_DIR:-$src/build-tests}"
jobs="$(nproc)"

"$src/tools/install-packages.sh"

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$jobs"

cd "$build"
if [ -n "${DISPLAY:-}" ]; then
    ctest --output-on-failure --parallel "$jobs"
else
    xvfb-run -a -s '-screen 0 1920x1080x24' ctest --output-on-failure --parallel "$jobs"
fi
