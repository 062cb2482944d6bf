#!/bin/sh
# Whole-process start-up: the window program with 1,000 entries until it has
# shown and saved its first picture (RIMBEL_FOTO), against a bare Qt Widgets
# window with one empty table doing the same. Offscreen; prints the median of
# N runs of each and their ratio. Needs a Release build, e.g.
#   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-rel --target rimbel-fenster bench_daten bench_leeres_fenster
#   bench/vergleich_start.sh build-rel
set -eu

build=${1:-build-rel}
runden=${RUNDEN:-21}
eintraege=${EINTRAEGE:-1000}
# FENSTER: another build of the window program, e.g. an older one to compare.
fenster=${FENSTER:-$(cd "$build" && pwd)/app/rimbel-fenster}
leer=$(cd "$build" && pwd)/bench/bench_leeres_fenster
daten=$(cd "$build" && pwd)/bench/bench_daten

for programm in "$fenster" "$leer" "$daten"; do
    [ -x "$programm" ] || { echo "fehlt: $programm" >&2; exit 1; }
done

arbeit=$(mktemp -d "${TMPDIR:-/tmp}/rimbel-start-XXXXXX")
trap 'rm -rf "$arbeit"' EXIT INT TERM
"$daten" "$eintraege" "$arbeit"
export QT_QPA_PLATFORM=offscreen

# The command in "$@" from the working directory: wall-clock microseconds,
# and with perf the CPU time (task-clock) in microseconds too, which a busy
# machine disturbs less.
if command -v perf >/dev/null && perf stat -x, -e task-clock true >/dev/null 2>&1; then
    mit_perf=1
else
    mit_perf=0
fi
dauer() {
    anfang=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "fehlgeschlagen: $*" >&2; exit 1; }
    ende=$(date +%s%N)
    cpu=0
    # A second run under perf: perf's own start would count in the wall time.
    if [ "$mit_perf" = 1 ]; then
        perf stat -x, -o perf.txt -e task-clock "$@" >/dev/null 2>&1 || { echo "fehlgeschlagen: $*" >&2; exit 1; }
        cpu=$(awk -F, '/task-clock/ { printf "%d", $1 * 1000 }' perf.txt)
    fi
    echo "$(((ende - anfang) / 1000)) $cpu"
}

median() {
    sort -n | awk '{ z[NR] = $1 } END { printf "%.1f", (NR % 2 ? z[(NR + 1) / 2] : (z[NR / 2] + z[NR / 2 + 1]) / 2) / 1000 }'
}

cd "$arbeit"
# Both once before timing: fonts, plugins and the binaries are in the page
# cache for every timed run alike. The two alternate, so a busy moment of the
# machine hits both.
dauer "$leer" leer.png >/dev/null
RIMBEL_FOTO=fenster.png dauer "$fenster" >/dev/null
: >leer.txt
: >fenster.txt
i=0
while [ "$i" -lt "$runden" ]; do
    dauer "$leer" leer.png >>leer.txt
    RIMBEL_FOTO=fenster.png dauer "$fenster" >>fenster.txt
    i=$((i + 1))
done
spalte() { awk -v s="$1" '{ print $s }' "$2" | median; }
verhaeltnis() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
leer_ms=$(spalte 1 leer.txt)
fenster_ms=$(spalte 1 fenster.txt)
echo "Median aus $runden Läufen, offscreen, $eintraege Einträge (bis zum ersten Bild):"
echo "  leeres Fenster mit Tabelle: $leer_ms ms"
echo "  rimbel-fenster:             $fenster_ms ms"
echo "  Verhältnis:                 $(verhaeltnis "$fenster_ms" "$leer_ms")"
if [ "$mit_perf" = 1 ]; then
    leer_cpu=$(spalte 2 leer.txt)
    fenster_cpu=$(spalte 2 fenster.txt)
    echo "Rechenzeit (perf task-clock): $leer_cpu ms gegen $fenster_cpu ms," \
        "Verhältnis $(verhaeltnis "$fenster_cpu" "$leer_cpu")"
fi
