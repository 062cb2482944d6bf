#!/bin/sh
# Whole-process cost of `rimbel --list` with a calendar folder of 10,000
# items in step: idle, after one entry changed in save.csv, after one item
# replaced in the folder (a new file renamed over it, as vdirsyncer writes).
# Each case runs RUNDEN times (20); printed are the medians of the wall time
# and of the CPU time (perf's task-clock, the exchange program included). Needs
# a Release build, e.g.
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release
#   ninja -C build/rel rimbel rimbel-austausch bench_daten
#   bench/vergleich_abgleich.sh build/rel
set -eu

. "$(cd "$(dirname "$0")" && pwd)/vergleich_messen.sh"

build=${1:-build/rel}
rimbel=$(cd "$build" && pwd)/app/rimbel
daten=$(cd "$build" && pwd)/bench/bench_daten
anzahl=${ANZAHL:-10000}
runden=${RUNDEN:-20}
anfangen abgleich "$rimbel" "$daten" "$(dirname "$rimbel")/rimbel-austausch"
"$daten" "$anzahl" "$arbeit"
mkdir kalender
"$rimbel" --abgleich "$arbeit/kalender" >/dev/null
"$rimbel" --list >/dev/null

# One changed entry: a line of save.csv, another one each round.
zeile_aendern() {
    nummer=$((2 + $1 % 1000))
    sed -i "${nummer}s/\r\$/ x\r/" save.csv
}
# One changed item: written beside and renamed over the old one.
datei_aendern() {
    datei=$(ls kalender | sed -n "$((1 + $1 % 1000))p")
    sed 's/^SUMMARY:/SUMMARY:Dort /' "kalender/$datei" >"kalender/.bench.tmp"
    mv "kalender/.bench.tmp" "kalender/$datei"
}


echo "rimbel --list, $anzahl Einträge im Gleichstand mit dem Kalenderordner (Median aus $runden):"
messen "ohne Änderung" ""
messen "eine Zeile in save.csv" zeile_aendern
messen "eine Datei im Ordner" datei_aendern
