#!/usr/bin/env bash
# Installs the Debian packages rimbel needs to build, test and run.
# Quick when everything is there already: it only asks dpkg.
set -euo pipefail

pakete=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-translations-l10n
    libgtest-dev libgmock-dev libbenchmark-dev
    libical-dev python3-icalendar
    libnotify-dev dunst dbus dbus-daemon dbus-bin systemd
    libacl1-dev acl
    faketime fonts-dejavu-core fonts-dejavu-extra
    appstream desktop-file-utils man-db
    xvfb xdotool xclip qt6-gtk-platformtheme
    dbus-daemon at-spi2-core python3-pyatspi
    radicale vdirsyncer
    "$@"
)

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
