#!/usr/bin/env bash
# Builds cardprep and runs it on the built-in demo.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(g++ cmake ninja-build)
scripts/install-missing.sh "${PACKAGES[@]}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCARDPREP_TESTS=OFF -DCARDPREP_BENCH=OFF >/dev/null
cmake --build build -j 2 --target cardprep

# Without options the tool shows how it is used (and ends with status 1).
build/cardprep || true
