#!/usr/bin/env bash
# Runs every test of the build tree. Tests that need a display or the web service start
# their own Xvfb and service, so this needs nothing running beforehand.
set -euo pipefail
build=${1:-build}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
