#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Lockette need.
# Only what is missing is installed. Works as root, or through sudo for a normal user.
# Firefox ESR and Debian's KeePassXC-Browser extension are for the browser tests (the extension's package brings
# KeePassXC along as a dependency; both run without their recommended packages). Syncthing is for the test of a vault
# kept in sync between two computers.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config ccache clang-format
    qt6-base-dev qt6-svg-dev libgl-dev
    libsqlcipher-dev sqlcipher libsodium-dev nettle-dev sqlite3 libzxcvbn-dev libcsv-dev
    liboath-dev libzbar-dev oathtool qrencode libpsl-dev publicsuffix
    xvfb xauth xdotool xclip x11-utils imagemagick xdg-utils
    dbus-daemon at-spi2-core libglib2.0-bin
    python3-argon2 fonts-dejavu-core groff-base man-db
    desktop-file-utils appstream
    firefox-esr webext-keepassxc-browser
    syncthing
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: every package Lockette needs is installed."
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    sudo_cmd=()
elif command -v sudo >/dev/null 2>&1; then
    sudo_cmd=(sudo)
else
    echo "setup: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
    exit 1
fi

echo "setup: installing ${missing[*]}"
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
echo "setup: done."
