#!/usr/bin/env bash
# Fen RXB-2: builds everything (modules, tools, tests, benchmarks) and runs every test through
# ctest. Tests that need a display run under xvfb-run when no display is set.
#
# Before that, the test binaries that read hostile input (host state chunks, state files, preset
# databases and files, sample codec streams), the DSP library's, the GUI toolkit's (dialogs and
# widgets outliving their owners) and the models' (any row values at every rate) are built and
# run once more under AddressSanitizer (build-asan/).
# RXB2_SKIP_ASAN=1 leaves that run out.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$src/build-tests"
asan_build="$src/build-asan"
jobs="$(nproc)"

"$src/tools/install-packages.sh"

run_with_display() {
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    else
        xvfb-run -a -s '-screen 0 1920x1080x24' "$@"
    fi
}

if [ "${RXB2_SKIP_ASAN:-0}" != "1" ]; then
    cmake -S "$src" -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRXB2_ASAN=ON -DRXB2_BUILD_BENCH=OFF
    cmake --build "$asan_build" --parallel "$jobs" --target rxb2_framework_tests rxb2_presets_tests rxb2_engine_tests rxb2_gui_tests rxb2_dsp_tests \
        rxb2_models_tests
    for binary in "$asan_build/tests/framework/rxb2_framework_tests" "$asan_build/tests/presets/rxb2_presets_tests" \
                  "$asan_build/tests/engine/rxb2_engine_tests" "$asan_build/tests/gui/rxb2_gui_tests" \
                  "$asan_build/tests/dsp/rxb2_dsp_tests" "$asan_build/tests/models/rxb2_models_tests"; do
        echo "AddressSanitizer: $(basename "$binary")"
        RXB2_BUILD_DIR="$asan_build" RXB2_SOURCE_DIR="$src" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
            run_with_display "$binary" --gtest_brief=1
    done
fi

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$jobs"

cd "$build"
run_with_display ctest --output-on-failure --parallel "$jobs"
