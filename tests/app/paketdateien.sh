#!/bin/sh
# Checks of the files a package installs besides the programs. Each check
# fails on any warning, as lintian and the software centres would complain.
#   paketdateien.sh metainfo|desktop|handbuch DATEI
#   paketdateien.sh installation CMAKE BAUVERZEICHNIS
set -eu

pruefung=$1
shift

ohne_meldung() {
    ausgabe=$("$@" 2>&1) || { printf '%s\n' "$ausgabe"; exit 1; }
    [ -z "$ausgabe" ] || { printf '%s\n' "$ausgabe"; exit 1; }
}

case "$pruefung" in
metainfo)
    appstreamcli validate --no-net --strict --pedantic "$1"
    ;;
desktop)
    ohne_meldung desktop-file-validate "$1"
    ;;
handbuch)
    # The check lintian runs on manual pages: every groff warning counts.
    ausgabe=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null)
    [ -z "$ausgabe" ] || { printf '%s\n' "$ausgabe"; exit 1; }
    ;;
installation)
    ziel=$(mktemp -d)
    trap 'rm -rf "$ziel"' EXIT
    "$1" --install "$2" --prefix "$ziel/usr" >/dev/null
    fehlt=0
    for datei in bin/rimbel libexec/rimbel/rimbel-benachrichtigen share/man/man1/rimbel.1 share/bash-completion/completions/rimbel \
        share/metainfo/de.rimbel.rimbel.metainfo.xml share/applications/rimbel.desktop \
        share/icons/hicolor/scalable/apps/rimbel.svg; do
        [ -f "$ziel/usr/$datei" ] || { echo "nicht installiert: $datei"; fehlt=1; }
    done
    [ "$fehlt" -eq 0 ]
    # The installed completion offers the options and the values of --autostart.
    bash -c '
        . "$1"
        ergaenze() { COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _rimbel; echo "${COMPREPLY[*]}"; }
        [ "$(ergaenze rimbel --l)" = "--list" ] || { echo "rimbel --l: $(ergaenze rimbel --l)"; exit 1; }
        [ "$(ergaenze rimbel --list "")" = "--datum" ] || { echo "rimbel --list: $(ergaenze rimbel --list "")"; exit 1; }
        [ "$(ergaenze rimbel --autostart "")" = "ein aus" ] || { echo "--autostart: $(ergaenze rimbel --autostart "")"; exit 1; }
        [ "$(ergaenze rimbel --benachrichtigung "")" = "ein aus" ] || { echo "--benachrichtigung: $(ergaenze rimbel --benachrichtigung "")"; exit 1; }
        [ "$(ergaenze rimbel --benachrichtigen "")" = "--verzeichnis" ] || { echo "--benachrichtigen: $(ergaenze rimbel --benachrichtigen "")"; exit 1; }
    ' sh "$ziel/usr/share/bash-completion/completions/rimbel"
    ;;
*)
    echo "unbekannte Prüfung: $pruefung" >&2
    exit 2
    ;;
esac
