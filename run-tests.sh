#!/usr/bin/env bash
# Fen RXB-2: builds everything (modules, tools, tests, benchmarks) and runs every test through
# ctest. Tests that need a display run under xvfb-run when no display is set.
#
# Before that, two sanitizer builds of their own run test binaries through ctest, each test a
# process of its own, as many at once as there are cores:
#   - AddressSanitizer (build-asan/): the binaries that read hostile input (host state chunks,
#     state files, preset databases and files, sample codec streams), the DSP library's and the
#     models' (any row values at every rate) and the GUI toolkit's (dialogs and widgets outliving
#     their owners, the panel opened and closed while audio runs). RXB2_SKIP_ASAN=1 leaves this run
#     out.
#   - ThreadSanitizer (build-tsan/): the binaries whose code crosses threads (framework, models,
#     product engine). RXB2_SKIP_TSAN=1 leaves this run out.
# ctest starts the slowest tests first (their measured times are in tests/test-costs.txt).
# The time each phase took is printed at the end.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$src/build-tests"
jobs="$(nproc)"

asan_tests=(rxb2_framework_tests rxb2_presets_tests rxb2_engine_tests rxb2_dsp_tests rxb2_models_tests rxb2_gui_tests rxb2_editor_tests)
asan_data=(rxb2_factory_presets) # the presets tests check the built factory database too
tsan_tests=(rxb2_framework_tests rxb2_models_tests rxb2_engine_tests)

phase_times=()
print_phase_times() {
    [ ${#phase_times[@]} -gt 0 ] || return 0
    echo "Time per phase:"
    printf '  %s\n' "${phase_times[@]}"
}
trap print_phase_times EXIT

# timed <phase name> <command...>: runs the command and notes its wall time.
timed() {
    local name="$1" start="$EPOCHREALTIME"
    shift
    "$@"
    local us=$((${EPOCHREALTIME/./} - ${start/./}))
    phase_times+=("$(printf '%6d.%01d s  %s' $((us / 1000000)) $((us % 1000000 / 100000)) "$name")")
}

run_with_display() {
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    else
        xvfb-run -a -s '-screen 0 1920x1080x24' "$@"
    fi
}

# The ctest label expression that selects the given test binaries' tests.
labels_of() {
    local IFS='|'
    echo "^($*)\$"
}

# sanitized_run <name> <build folder> <cmake option> <targets to build...> -- <test binaries...>
sanitized_run() {
    local name="$1" folder="$2" option="$3"
    shift 3
    local targets=() binaries=()
    while [ "$1" != "--" ]; do targets+=("$1"); shift; done
    shift
    binaries=("$@")

    timed "$name: configure and build" build_sanitized "$folder" "$option" "${targets[@]}" "${binaries[@]}"
    timed "$name: tests" run_ctest "$folder" -L "$(labels_of "${binaries[@]}")"
}

build_sanitized() {
    local folder="$1" option="$2"
    shift 2
    # -O1 with line tables only: what the sanitizers need for their reports, at half the compile
    # time of -O2 -g (JUCE's largest unit is the longest step of these builds).
    cmake -S "$src" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -D"$option"=ON -DRXB2_BUILD_BENCH=OFF \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
    # The generators the build runs are sanitized too; their exit must not fail on leaks.
    ASAN_OPTIONS=detect_leaks=0 cmake --build "$folder" --parallel "$jobs" --target "$@"
}

build_plain() {
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build "$build" --parallel "$jobs"
}

run_ctest() {
    local folder="$1"
    shift
    (cd "$folder" && run_with_display ctest --output-on-failure --parallel "$jobs" "$@")
}

timed "packages" "$src/tools/install-packages.sh"

if [ "${RXB2_SKIP_ASAN:-0}" != "1" ]; then
    sanitized_run AddressSanitizer "$src/build-asan" RXB2_ASAN "${asan_data[@]}" -- "${asan_tests[@]}"
fi

if [ "${RXB2_SKIP_TSAN:-0}" != "1" ]; then
    sanitized_run ThreadSanitizer "$src/build-tsan" RXB2_TSAN -- "${tsan_tests[@]}"
fi

timed "plain: configure and build" build_plain
timed "plain: tests" run_ctest "$build"
