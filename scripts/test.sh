#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the test suites.
# Slow checks (sanitizers, stress, fuzzing) are in scripts/slow.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
BUILD_DIR=$build "$root/scripts/build.sh"
cd "$build"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -LE slow -j "$(nproc)" --no-tests=error
