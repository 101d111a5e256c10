#!/usr/bin/env bash
# Fen RXB-2: builds everything (modules, tools, tests, benchmarks) and runs every test through
# ctest. Tests that need a display run under xvfb-run when no display is set or it does not answer.
#
# Before that, two sanitizer builds of their own run test binaries through ctest, each test a
# process of its own, as many at once as there are cores:
#   - AddressSanitizer (build-asan/): the binaries that read hostile input (host state chunks,
#     state files, preset databases and files, sample codec streams), the DSP library's and the
#     models' (any row values at every rate) and the GUI toolkit's (dialogs and widgets outliving
#     their owners, the panel opened and closed while audio runs) and the module tests (the
#     built modules, instrumented too, handed damaged chunks, odd set-ups and random host
#     sessions by the test host). RXB2_SKIP_ASAN=1 leaves this run out.
#   - ThreadSanitizer (build-tsan/): the binaries whose code crosses threads (framework, models,
#     product engine). RXB2_SKIP_TSAN=1 leaves this run out.
# ctest starts the slowest tests first (their measured times are in tests/test-costs.txt).
# The time each phase took is printed at the end.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$src/build-tests"
jobs="$(nproc)"

asan_tests=(rxb2_framework_tests rxb2_presets_tests rxb2_engine_tests rxb2_dsp_tests rxb2_models_tests rxb2_gui_tests rxb2_editor_tests rxb2_plugin_tests)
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

# display_answers: whether the display DISPLAY names can be opened. A tiny program asks libX11
# (the packages have no X client tools).
display_answers() {
    [ -n "${DISPLAY:-}" ] || return 1
    local check r=1
    check="$(mktemp)"
    if printf '%s\n' '#include <dlfcn.h>' \
        'int main (void) {' \
        '    void* x11 = dlopen ("libX11.so.6", RTLD_NOW);' \
        '    void* (*open) (const char*) = x11 ? (void* (*) (const char*)) dlsym (x11, "XOpenDisplay") : 0;' \
        '    return open != 0 && open (0) != 0 ? 0 : 1;' \
        '}' | cc -x c -o "$check" - -ldl; then
        "$check" && r=0
    fi
    rm -f "$check"
    return "$r"
}

# Tests that need a display run on the one DISPLAY names when it answers, otherwise under Xvfb:
# a DISPLAY that is set but does not answer must not make every GUI test skip. (Under CI=true a
# GUI test that finds no usable display fails.)
run_with_display() {
    if display_answers; then
        "$@"
    else
        [ -z "${DISPLAY:-}" ] || echo "DISPLAY=$DISPLAY does not answer: the tests run under Xvfb" >&2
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

# build_sanitized <build folder> <cmake option> [-D<more configure settings>...] <targets...>
build_sanitized() {
    local folder="$1" option="$2" settings=()
    shift 2
    while [ $# -gt 0 ] && [[ "$1" == -D* ]]; do settings+=("$1"); shift; done
    # -O1 with line tables only: what the sanitizers need for their reports, at half the compile
    # time of -O2 -g (JUCE's largest unit is the longest step of these builds).
    cmake -S "$src" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -D"$option"=ON -DRXB2_BUILD_BENCH=OFF \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        "${settings[@]}"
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

# ---- Fuzzing (build-fuzz/, clang's libFuzzer with ASan and UBSan; RXB2_SKIP_FUZZ=1 leaves it out).
# Every target (tests/fuzz/fuzz_*.cpp) first runs each of its kept inputs once (regressions/,
# then corpus/ and the seeds it makes from the build's data), then fuzzes for a bounded number of
# runs or seconds, the targets side by side. A crash, a sanitizer report, a hang (-timeout) or a
# memory blow-up (-rss_limit_mb) fails the run and names the reproducing file.
fuzz_build="$src/build-fuzz"
fuzz_runs="${RXB2_FUZZ_RUNS:-200000}"     # at most this many runs per target ...
fuzz_seconds="${RXB2_FUZZ_SECONDS:-60}"   # ... and at most this long
# Leak detection stays on for the runs; the generators the build runs are not checked for leaks.
fuzz_asan_options="detect_leaks=1:abort_on_error=0:allocator_may_return_null=1"
# UBSan's reports in JUCE that are no fault (tests/fuzz/ubsan-suppressions.txt says which and why).
fuzz_ubsan_options="halt_on_error=1:print_stacktrace=1:suppressions=$src/tests/fuzz/ubsan-suppressions.txt"

build_fuzz() {
    build_sanitized "$fuzz_build" RXB2_FUZZ -DRXB2_BUILD_TESTS=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        rxb2_fuzz_targets
}

# The build's data files a target is seeded with (large: copied, not kept in the repository).
fuzz_data_seeds() {
    local data="$fuzz_build/data"
    case "$1" in
        fuzz_preset_database) echo "$data/factory-presets.db" ;;
        fuzz_installation_info) echo "$data/installation-info.xml" ;;
        fuzz_sprite_container) find "$data/assets_box" -name '*.box' -size -64k | sort | head -n 8 ;;
        fuzz_valve_curve) echo "$data/tube.bin" ;;
    esac
}

# fuzz_one <target>: its kept inputs once each, then bounded fuzzing. Output in
# build-fuzz/fuzz/<target>.log; new inputs in build-fuzz/fuzz/corpus/<target>/.
fuzz_one() {
    local target="$1" bin="$fuzz_build/tests/fuzz/$1" out="$fuzz_build/fuzz"
    local kept="$src/tests/fuzz/regressions/$target" corpus="$src/tests/fuzz/corpus/$target"
    local seeds="$out/seeds/$target" found="$out/corpus/$target" crashes="$out/crashes/$target/"
    local log="$out/$target.log"
    rm -rf "$seeds" "$crashes"
    mkdir -p "$seeds" "$found" "$crashes"
    local f
    while read -r f; do [ -n "$f" ] && cp "$f" "$seeds/"; done < <(fuzz_data_seeds "$target")
    export ASAN_OPTIONS="$fuzz_asan_options" UBSAN_OPTIONS="$fuzz_ubsan_options" RXB2_FUZZ_SEEDS="$seeds"
    local flags=(-timeout=30 -rss_limit_mb=2048 -malloc_limit_mb=2048 -artifact_prefix="$crashes" -print_final_stats=1)
    # 1. Every kept input once (files given one by one: the log names each before it runs).
    local inputs=()
    mapfile -t inputs < <(find "$kept" "$corpus" -type f ! -name '.*' 2>/dev/null | sort)
    : > "$log"
    if [ ${#inputs[@]} -gt 0 ] && ! "$bin" "${flags[@]}" "${inputs[@]}" > "$log" 2>&1; then
        echo "FUZZ $target: a kept input fails: $(grep '^Running: ' "$log" | tail -n 1 | cut -d' ' -f2-)"
        echo "  reproduce: $bin <that file>   (log: $log)"
        return 1
    fi
    # 2. Bounded fuzzing from the corpus, the regressions and the seeds (new inputs go to $found).
    local dirs=("$found" "$seeds") d
    for d in "$corpus" "$kept"; do [ -d "$d" ] && dirs+=("$d"); done
    if ! "$bin" "${flags[@]}" -runs="$fuzz_runs" -max_total_time="$fuzz_seconds" "${dirs[@]}" >> "$log" 2>&1; then
        local crash
        crash="$(find "$crashes" -type f -printf '%T@ %p\n' | sort -n | tail -n 1 | cut -d' ' -f2-)"
        echo "FUZZ $target: found a failing input: ${crash:-(none written, see the log)}"
        echo "  reproduce: $bin ${crash:-}   (log: $log)"
        echo "  keep it: copy it to tests/fuzz/regressions/$target/ with the fix"
        return 1
    fi
    echo "FUZZ $target: ok ($(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$') runs)"
}

run_fuzz() {
    local targets=() failed=0 t
    for t in "$src"/tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$t" .cpp)"); done
    mkdir -p "$fuzz_build/fuzz"
    rm -f "$fuzz_build"/fuzz/*.status
    # As many targets at once as there are cores, each one process; each leaves its outcome in
    # a status file.
    for t in "${targets[@]}"; do
        while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
        (r=0; fuzz_one "$t" || r=1; echo "$r" > "$fuzz_build/fuzz/$t.status") &
    done
    wait
    for t in "${targets[@]}"; do
        [ "$(cat "$fuzz_build/fuzz/$t.status" 2>/dev/null)" = "0" ] || failed=1
    done
    return "$failed"
}

if [ "${RXB2_SKIP_FUZZ:-0}" != "1" ]; then
    timed "fuzz: configure and build" build_fuzz
    timed "fuzz: regressions and bounded fuzzing" run_fuzz
fi
# ---- end of fuzzing

timed "plain: configure and build" build_plain
timed "plain: tests" run_ctest "$build"
