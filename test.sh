#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="${DV_BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/setup.sh"
# The seed corpus once more under the sanitizers of the fuzz build.
if [[ -x "${BUILD}-fuzz/fuzz/fuzz_table_file" ]]; then
  echo "Repetindo o corpus do fuzzer com sanitizadores..."
  "${BUILD}-fuzz/fuzz/fuzz_table_file" -runs=0 "$ROOT/fuzz/corpus/table_file" 2>&1 | tail -3
fi
cd "$BUILD"
ctest --output-on-failure -j"$(nproc)" "$@"
