#!/bin/sh
# Whole-process cost of `rimbel --list` with an address book of 5,000
# contacts in step: idle, and after one contact's birthday changed (a new
# file renamed over the old one, as vdirsyncer writes). Each case runs
# RUNDEN times (20); printed are the medians of the wall time and of the CPU
# time (perf's task-clock, the exchange program included). Needs a Release
# build, e.g.
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release
#   ninja -C build/rel rimbel rimbel-austausch
#   bench/vergleich_adressbuch.sh build/rel
set -eu

. "$(cd "$(dirname "$0")" && pwd)/vergleich_messen.sh"

build=${1:-build/rel}
rimbel=$(cd "$build" && pwd)/app/rimbel
anzahl=${ANZAHL:-5000}
runden=${RUNDEN:-20}
anfangen adressbuch "$rimbel" "$(dirname "$rimbel")/rimbel-austausch"
mkdir kontakte
karte() {
    # $1 number, $2 day of the birthday
    printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:kontakt-%d\r\nN:Kontakt%d;Vorname;;;\r\nFN:Vorname Kontakt%d\r\nTEL;TYPE=CELL:+49 170 %d\r\nBDAY:%d-%02d-%02d\r\nEND:VCARD\r\n' \
        "$1" "$1" "$1" $((1000000 + $1)) $((1940 + $1 % 70)) $((1 + $1 % 12)) "$2"
}
i=0
while [ "$i" -lt "$anzahl" ]; do
    karte "$i" $((1 + i % 28)) >"kontakte/kontakt-$i.vcf"
    i=$((i + 1))
done
printf '1;Zeilen;7;TageFrist\r\n' >save.csv
"$rimbel" --adressbuch "$arbeit/kontakte" >/dev/null
"$rimbel" --list >/dev/null

# One changed contact: another one each round, written beside and renamed
# over; vdirsyncer synced a while before the list.
kontakt_aendern() {
    nummer=$(($1 * 7 % anzahl))
    karte "$nummer" $((1 + ($1 + 3) % 28)) >kontakte/.bench.tmp
    mv kontakte/.bench.tmp "kontakte/kontakt-$nummer.vcf"
    sleep 0.03
}


echo "rimbel --list, $anzahl Kontakte im Gleichstand mit dem Adressbuch (Median aus $runden):"
messen "ohne Änderung" ""
messen "ein Kontakt geändert" kontakt_aendern
