#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on an example proposal.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="${DV_BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/setup.sh"
EXAMPLE="${1:-$BUILD/examples/lotes.qmb}"
if [[ -x "$BUILD/app/dv_quimbro" ]]; then
  exec "$BUILD/app/dv_quimbro" "$EXAMPLE"
else
  exec "$BUILD/tools/qmbtool/qmbtool" info "$EXAMPLE"
fi
