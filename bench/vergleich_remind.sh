#!/bin/sh
# Whole-process comparison: `rimbel --list` against `remind -q -h FILE` on the
# same entries at 1,000 / 10,000 / 100,000, plus rimbel's peak memory at the
# largest size. Needs a Release build, e.g.
#   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DRIMBEL_SANITIZE=OFF -DRIMBEL_UI=OFF
#   cmake --build build-rel --target rimbel bench_daten
#   bench/vergleich_remind.sh build-rel
set -eu

build=${1:-build-rel}
rimbel=$(cd "$build" && pwd)/app/rimbel
daten=$(cd "$build" && pwd)/bench/bench_daten
groessen=${GROESSEN:-"1000 10000 100000"}

for programm in "$rimbel" "$daten"; do
    [ -x "$programm" ] || { echo "fehlt: $programm" >&2; exit 1; }
done
for werkzeug in hyperfine remind; do
    command -v "$werkzeug" >/dev/null || { echo "fehlt: $werkzeug" >&2; exit 1; }
done

arbeit=$(mktemp -d "${TMPDIR:-/tmp}/rimbel-vergleich-XXXXXX")
trap 'rm -rf "$arbeit"' EXIT INT TERM

ergebnis="$arbeit/ergebnis.md"
for n in $groessen; do
    dir="$arbeit/$n"
    mkdir "$dir"
    "$daten" "$n" "$dir"
    # Both must succeed on these data before their times mean anything.
    (cd "$dir" && "$rimbel" --list >/dev/null)
    remind -q -h "$dir/termine.rem" >/dev/null
    echo "== $n Einträge: rimbel $(cd "$dir" && "$rimbel" --list | tail -n 1)"
    (cd "$dir" && hyperfine -N --warmup 3 --min-runs 10 \
        --export-markdown "$dir/zeiten.md" \
        -n "remind $n" "remind -q -h $dir/termine.rem" \
        -n "rimbel $n" "$rimbel --list")
    tail -n +3 "$dir/zeiten.md" >>"$ergebnis"
done

echo
echo "| Befehl | Mittel [ms] | Min [ms] | Max [ms] | Relativ |"
echo "|:---|---:|---:|---:|---:|"
cat "$ergebnis"

groesste=$(echo $groessen | awk '{print $NF}')
echo
cd "$arbeit/$groesste"
if [ -x /usr/bin/time ]; then
    spitze=$(/usr/bin/time -v "$rimbel" --list 2>&1 >/dev/null |
        awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}')
    echo "Spitzenspeicher rimbel --list bei $groesste Einträgen: $spitze kB"
elif (ulimit -v 65536 && "$rimbel" --list >/dev/null); then
    # Without GNU time: a 64 MB address-space cap bounds the peak from above.
    echo "rimbel --list bei $groesste Einträgen läuft mit höchstens 64 MB Adressraum"
else
    echo "rimbel --list bei $groesste Einträgen braucht mehr als 64 MB Adressraum"
fi
