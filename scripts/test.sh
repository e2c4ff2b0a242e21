#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test
# (Qt tests offscreen, program tests under Xvfb). Exits with ctest's status.
# NAMECARDS_BUILD_DIR chooses another build folder than build/.
#
# --sanitize builds with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize/ (or NAMECARDS_BUILD_DIR) and runs the whole suite there; any
# report of either sanitizer fails the test that triggered it.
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
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
        -DCMAKE_SHARED_LINKER_FLAGS="$flags"
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:exitcode=86}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/sanitize-leaks.supp:print_suppressions=0}
else
    build=${NAMECARDS_BUILD_DIR:-build}
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNAMECARDS_WERROR=ON
fi
cmake --build "$build" -j "$(nproc)"
cd "$build"
exec ctest --output-on-failure
