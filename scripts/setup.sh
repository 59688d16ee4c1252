#!/usr/bin/env bash
# Installs the Debian packages the project needs (when missing), then configures
# and builds. Safe to run again: it installs nothing twice and builds incrementally.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${DV_BUILD_DIR:-$ROOT/build}"

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev
  libsqlite3-dev sqlite3
  libkainjow-mustache-dev libxlsxwriter-dev
  libcurl4-openssl-dev ca-certificates
  qtkeychain-qt6-dev gnome-keyring dbus dbus-x11 libsecret-tools
  libsodium-dev minisign
  libbenchmark-dev
  clang libclang-rt-14-dev
  python3 python3-aiosmtpd python3-openpyxl poppler-utils
  xvfb xauth x11-apps imagemagick fonts-dejavu-core
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Instalando pacotes: ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [[ ! -f "$BUILD/build.ninja" ]]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD" -j"$(nproc)"

# The fuzz targets need clang; only they are built in this second tree.
if [[ "${DV_SKIP_FUZZ:-}" != 1 ]] && command -v clang++ >/dev/null; then
  FUZZ_BUILD="${BUILD}-fuzz"
  if [[ ! -f "$FUZZ_BUILD/build.ninja" ]]; then
    cmake -S "$ROOT" -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++ -DDV_BUILD_FUZZ=ON -DDV_BUILD_TESTS=OFF -DDV_BUILD_BENCH=OFF
  fi
  cmake --build "$FUZZ_BUILD" -j"$(nproc)" --target fuzz_table_file
fi
