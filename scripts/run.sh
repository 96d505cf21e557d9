#!/usr/bin/env bash
# Starts Vesko. Until the application lands this only reports what was built.
set -euo pipefail
build=${1:-build}
echo "Built into $build. The tray application arrives with a later change; run 'make check' for the tests."
