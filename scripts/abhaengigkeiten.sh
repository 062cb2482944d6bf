#!/usr/bin/env bash
# Installs the Debian packages rimbel needs. `--start`: only what building and
# running the program needs; otherwise also the test tools (Radicale,
# vdirsyncer, Xvfb, dunst, GoogleTest, ...). Further arguments are packages
# to install as well. Quick when everything is there already: it only asks
# dpkg.
set -euo pipefail

# Building and running: the compiler, Qt, libical, libnotify, libacl; Qt's
# German translations for the standard buttons and file dialogs; a font for
# a machine that has none yet.
pakete=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-translations-l10n fonts-dejavu-core
    libical-dev libnotify-dev libacl1-dev
)
test_pakete=(
    libgtest-dev libgmock-dev libbenchmark-dev
    python3-icalendar
    dunst dbus dbus-daemon dbus-bin systemd
    acl faketime fonts-dejavu-extra
    appstream desktop-file-utils man-db
    xvfb xdotool xclip qt6-gtk-platformtheme
    at-spi2-core python3-pyatspi
    radicale vdirsyncer
)

if [ "${1:-}" = "--start" ]; then
    shift
else
    pakete+=("${test_pakete[@]}")
fi
pakete+=("$@")

fehlend=()
for paket in "${pakete[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$paket" 2>/dev/null | grep -q "install ok installed"; then
        fehlend+=("$paket")
    fi
done
[ ${#fehlend[@]} -eq 0 ] && exit 0

echo "Installiere: ${fehlend[*]}"
als_root=()
[ "$(id -u)" -eq 0 ] || als_root=(sudo)
"${als_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${als_root[@]}" apt-get install -y -q --no-install-recommends "${fehlend[@]}"
