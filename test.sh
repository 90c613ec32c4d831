#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/prepare.sh
perlona_install_packages
perlona_build build -DPERLONA_BUILD_TESTS=ON -DPERLONA_BUILD_BENCH=ON -DPERLONA_WERROR=ON
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "$(nproc)" -LE long
# A few seconds of every fuzz target; scripts/fuzz.sh 600 is the long run.
scripts/fuzz.sh 5
