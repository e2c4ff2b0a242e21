#!/usr/bin/env bash
# Configures the build folder that scripts/run.sh and scripts/test.sh share
# (build/ unless given), with warnings as errors, the same way for both, so
# that running one after the other rebuilds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
exec cmake -S . -B "${1:-build}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNAMECARDS_WERROR=ON
