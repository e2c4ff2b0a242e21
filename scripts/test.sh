#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test
# (Qt tests offscreen, program tests under Xvfb), as many at once as there are
# processors. Exits with ctest's status, after a line on the tests that were
# skipped for want of the Access samples (tests/support/AccessSamples.h).
# NAMECARDS_BUILD_DIR chooses another build folder than build/, which
# scripts/run.sh shares: neither rebuilds what the other built.
#
# --sanitize builds with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize/ (or NAMECARDS_BUILD_DIR) and runs the whole suite there; any
# report of either sanitizer fails the test that triggered it. The benchmarks
# are not built there: nothing runs them.
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=false
for argument in "$@"; do
    case $argument in
    --sanitize) sanitize=true ;;
    *)
        echo "usage: scripts/test.sh [--sanitize]" >&2
        exit 2
        ;;
    esac
done

scripts/install-deps.sh
if $sanitize; then
    build=${NAMECARDS_BUILD_DIR:-build-sanitize}
    flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNAMECARDS_WERROR=ON \
        -DNAMECARDS_BENCH=OFF -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
        -DCMAKE_SHARED_LINKER_FLAGS="$flags"
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:exitcode=86}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/sanitize-leaks.supp:print_suppressions=0}
else
    build=${NAMECARDS_BUILD_DIR:-build}
    scripts/configure.sh "$build"
fi
cmake --build "$build" -j "$(nproc)"
cd "$build"
status=0
ctest --output-on-failure -j "$(nproc)" || status=$?

# The tests that found an Access sample missing print a line that says so.
skipped=$(awk '/^[0-9]+\/[0-9]+ Testing: / { test = $3 } /Access sample missing:/ { print test }' \
    Testing/Temporary/LastTest.log | sort -u)
if [[ -z $skipped ]]; then
    echo "test.sh: no test skipped for want of the Access samples"
else
    echo "test.sh: $(wc -l <<<"$skipped") tests skipped, in whole or in part, for want of the" \
        "Access samples nwind.mdb and DateTestDatabase.mdb (Jet files of another project, not in" \
        "the repository): $(paste -sd ' ' <<<"$skipped"); set NAMECARDS_ACCESS_DATA to their" \
        "folder, or put them in ../shared/data/access"
fi
exit "$status"
