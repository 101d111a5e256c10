#!/usr/bin/env bash
# Rewrites tests/test-costs.txt from the times ctest measured in the last runs of run-tests.sh
# (Testing/Temporary/CTestCostData.txt of build-tests/, build-asan/ and build-tsan/). Only tests
# that took at least RXB2_COST_THRESHOLD seconds (default 0.5) in some build are listed: ctest
# starts those first, the others after them.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
threshold="${RXB2_COST_THRESHOLD:-0.5}"
out="$src/tests/test-costs.txt"

costs_of() {
    local file="$1/Testing/Temporary/CTestCostData.txt"
    [ -f "$file" ] || return 0
    # "<name> <runs> <seconds>" up to the "---" line; a name may hold spaces.
    awk -v build="$2" '/^---/ { exit } NF >= 3 { c = $NF; n = $0; sub(/[ \t]+[^ \t]+[ \t]+[^ \t]+$/, "", n); print build "\t" c "\t" n }' "$file"
}

{
    echo "# Measured seconds per test in the plain, AddressSanitizer and ThreadSanitizer builds (0: not"
    echo "# run there), slowest first. ctest starts costly tests first (cmake/Rxb2TestCosts.cmake.in)."
    echo "# Regenerate after run-tests.sh with tools/update-test-costs.sh."
    {
        costs_of "$src/build-tests" 1
        costs_of "$src/build-asan" 2
        costs_of "$src/build-tsan" 3
    } | awk -F'\t' -v threshold="$threshold" '
        { cost[$3, $1] = $2; names[$3] = 1 }
        END {
            for (n in names) {
                p = cost[n, 1] + 0; a = cost[n, 2] + 0; t = cost[n, 3] + 0
                m = p > a ? p : a; m = m > t ? m : t
                if (m >= threshold)
                    printf "%.2f %.2f %.2f %s\t%f\n", p, a, t, n, m
            }
        }' | sort -t$'\t' -k2,2gr | cut -f1
} > "$out"
echo "Wrote $(grep -c '^[0-9]' "$out") tests to $out"
