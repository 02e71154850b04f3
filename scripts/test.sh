#!/usr/bin/env bash
# Builds Tervane with sanitizers and warnings as errors (installing what it needs) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTERVANE_SANITIZE=ON -DTERVANE_WERROR=ON >/dev/null
cmake --build build-test
cd build-test
ctest --output-on-failure -j2
# The program as a user installs it: install rules, desktop entry, manual page, the .deb.
bash ../scripts/check_package.sh
# A short start of the real program, offscreen.
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 ./tervane --version
