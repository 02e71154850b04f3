#!/bin/bash
# Starts tervane under Xvfb with accessibility on and prints its AT-SPI tree, as a screen reader
# would see it.  Usage: bash scripts/accessibility_tree.sh [BUILD_DIR] [KEYS...]
# KEYS are xdotool key names pressed in the window before the tree is read (for example Tab Tab).
# Needs: xvfb, xdotool, at-spi2-core, python3-pyatspi (apt).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-test}"
shift || true
folder="$(mktemp -d)"
display=":$((90 + RANDOM % 100))"

Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$folder"' EXIT
export DISPLAY="$display"

dbus-run-session -- bash -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    bus=$!
    sleep 1
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
        "$0" --data-dir "$1" >/dev/null 2>&1 &
    program=$!
    for _ in $(seq 50); do
        xdotool search --name "^Tervane1.6$" >/dev/null 2>&1 && break
        sleep 0.2
    done
    sleep 1
    window=$(xdotool search --name "^Tervane1.6$" | head -1)
    xdotool windowfocus --sync "$window"
    root="$2"
    shift 2
    for key in "$@"; do xdotool key --window "$window" "$key"; done
    sleep 0.5
    /usr/bin/python3 "$root/scripts/accessibility_tree.py" tervane || true
    kill "$program" "$bus" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
' "$build/tervane" "$folder" "$here" "$@"
