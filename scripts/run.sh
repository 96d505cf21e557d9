#!/usr/bin/env bash
# Starts the local web service and Vesko beside it; Ctrl+C (or quitting Vesko) stops both.
# The service keeps its data under the user's data folder. A fresh access token for the user's
# account is made at every start and handed to the app in its environment only.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
svc="$build/server/vesko-service"
app="$build/src/app/vesko"
data="${XDG_DATA_HOME:-$HOME/.local/share}/vesko-service"
db="$data/service.sqlite"

if [ -z "${DISPLAY:-}" ]; then
  echo "vesko: no X display (DISPLAY is not set). Vesko needs an X11 session or XWayland." >&2
  exit 1
fi

token=$("$svc" token create --db "$db")

# The service says where it listens once it is ready; the app starts after that line.
exec 3< <("$svc" serve --db "$db" --lessons server/lessons.json \
                  --stroke-data node_modules/hanzi-writer-data)
svc_pid=$!
cleanup() { kill "$svc_pid" 2>/dev/null || true; }
trap cleanup EXIT
trap 'exit 130' INT TERM
if ! read -r -t 10 line <&3; then
  echo "vesko: the local web service did not start (is port 47615 taken?)" >&2
  exit 1
fi
echo "vesko-service: $line"
VESKO_ACCESS_TOKEN="$token" QT_QPA_PLATFORM=xcb VESKO_RESOURCE_DIR="$build/resources" "$app"
