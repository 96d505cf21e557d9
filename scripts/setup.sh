#!/usr/bin/env bash
# Installs what building, running and testing Vesko needs on a Debian 12 machine.
# Idempotent: when every package is present it only checks and returns.
# --bench adds what only the benchmarks use (`make bench` passes it; `make check` does not).
set -euo pipefail
cd "$(dirname "$0")/.."
bench=0
if [ "${1:-}" = "--bench" ]; then bench=1; fi

DEBS=(
  build-essential cmake ninja-build pkg-config git bzip2 ca-certificates python3
  libsqlite3-dev sqlite3 libicu-dev nlohmann-json3-dev libcpp-httplib-dev libssl-dev zlib1g-dev
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qtquick-shapes qml6-module-qttest qt6-qpa-plugins
  qt6-webengine-dev qt6-webengine-dev-tools qml6-module-qtwebengine qml6-module-qtwebchannel
  libqt6svg6
  qtkeychain-qt6-dev libgl-dev libxkbcommon-dev
  libx11-dev libxtst-dev libxi-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils dbus-x11 trayer openbox xterm
  fonts-noto-cjk fonts-dejavu-core fonts-noto-color-emoji unicode-data
)

# bench_real_app measures a generic Qt popup dictionary beside the program, on the same display.
if ((bench)); then DEBS+=(goldendict); fi

missing=()
# Node.js may come from elsewhere than Debian; take Debian's only when there is none.
if ! command -v npm >/dev/null 2>&1; then DEBS+=(nodejs npm); fi
for p in "${DEBS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm packages: reinstall only when the lock file is newer than the installed tree.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "setup: npm ci"
  npm ci --no-audit --no-fund
fi
