#!/usr/bin/env bash
# Runs every test of the build tree. Tests that need a display or the web service start
# their own Xvfb and service, so this needs nothing running beforehand.
set -euo pipefail
build=${1:-build}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

# Every test runs in a home of its own; the user's own Vesko files must come out untouched
# (created, removed or changed all count).
watched=(
  "${XDG_CONFIG_HOME:-$HOME/.config}/Vesko"
  "${XDG_DATA_HOME:-$HOME/.local/share}/KestrovLookup"
  "${XDG_DATA_HOME:-$HOME/.local/share}/Vesko"
  "${XDG_CACHE_HOME:-$HOME/.cache}/Vesko"
)
listing() {
  local d
  for d in "${watched[@]}"; do
    if [ -e "$d" ]; then
      find "$d" -printf '%p %y %m %s %T@\n' | LC_ALL=C sort
    else
      echo "$d absent"
    fi
  done
}

before=$(listing)
status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600 || status=$?
after=$(listing)
if [ "$before" != "$after" ]; then
  echo "check: the tests changed the user's own files (is Vesko itself running meanwhile?):" >&2
  diff <(echo "$before") <(echo "$after") >&2 || true
  status=1
fi
exit "$status"
