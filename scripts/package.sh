#!/usr/bin/env bash
# Builds Tervane for release (installing what it needs) and makes the Debian package
# build-pkg/tervane_<version>_<arch>.deb; prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# The prefix of the package: the window module goes to /usr/lib/<multiarch>/tervane, where a
# Debian package keeps a program's private libraries (and where no ldconfig run is needed).
# Debian's hardening flags, as its own packages are built: fortified functions, stack protector,
# read-only relocations bound at start.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cxxflags="$(flags CPPFLAGS) $(flags CXXFLAGS)"
ldflags="$(flags LDFLAGS)"
cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" \
    -DTERVANE_BUILD_TESTS=OFF -DTERVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build-pkg
rm -f build-pkg/tervane_*.deb
(cd build-pkg && cpack -G DEB >/dev/null)
ls "$PWD"/build-pkg/tervane_*.deb
