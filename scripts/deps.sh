#!/usr/bin/env bash
# Installs the Debian packages Tervane needs to build, run and test, when any is missing.
set -euo pipefail
packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins libqt6multimedia6 qt6-svg-dev libqt6svg6
    # lrelease builds the English texts into the program; lupdate finds texts left untranslated.
    qt6-l10n-tools
    # Qt Multimedia 6.4 plays through GStreamer here: playbin and the MP3 decoder (base, good),
    # and the PulseAudio/PipeWire and ALSA sinks; with no sound card it falls back to a null sink.
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-pulseaudio gstreamer1.0-alsa
    # libcurl: headers to build against; libcurl4 is loaded at run time when a mail is sent.
    libmodest-dev libcurl4-openssl-dev libcurl4
    fonts-wqy-microhei
    sox lame
    # Checks of the installed files and of the Debian package.
    desktop-file-utils appstream dpkg-dev file man-db lintian
    openssl ca-certificates zlib1g-dev python3 python3-aiosmtpd python3-cryptography
    # A private D-Bus session bus for the desktop notifications' tests.
    dbus-daemon
    # An HTTP/2 server for the page fetcher's tests.
    nghttp2-server
    # The browser that reads pages whose text scripts make (and its tests); NSS's headers to
    # give it the trust of SSL_CERT_FILE (libnss3 itself comes with chromium).
    chromium libnss3-dev
    # A display of their own for the tests of the visible login window (Xvfb), and a keyboard
    # for trying it by hand.
    xvfb xdotool
    # The push channel that speaks to every service Apprise knows (and its tests).
    apprise
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
