#!/usr/bin/env bash
# Builds the fuzz target (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer), replays the inputs kept in fuzz/corpus and then
# fuzzes for a bounded time. New inputs go to a temporary directory; an input
# that fails is written to build/fuzz/funde/ and belongs in fuzz/corpus once
# fixed.
#
# By default the search is the same on every run (a fixed seed and number of
# inputs), so a build does not pass or fail by chance; what it finds, it finds
# every time. RIMBEL_FUZZ_SEKUNDEN=N searches anew for N seconds with a random
# seed instead, to look further than the fixed search does.
set -euo pipefail

quelle="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bau="$quelle/build/fuzz"
sekunden="${RIMBEL_FUZZ_SEKUNDEN:-}"

"$quelle/scripts/abhaengigkeiten.sh" clang libclang-rt-14-dev
if [ ! -f "$bau/build.ninja" ]; then
    cmake -S "$quelle/fuzz" -B "$bau" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$bau"

programm="$bau/fuzz_datendatei"
funde="$bau/funde"
mkdir -p "$funde"
# New inputs and the files each input is saved to, in memory where possible.
arbeit="$(mktemp -d /dev/shm/rimbel-fuzz-XXXXXX 2>/dev/null || mktemp -d)"
trap 'rm -rf "$arbeit"' EXIT
neu="$arbeit/neu"
mkdir "$neu"
export TMPDIR="$arbeit"

echo "Fuzzing: gespeicherte Eingaben aus fuzz/corpus"
if ! "$programm" -runs=0 -artifact_prefix="$funde/" "$quelle/fuzz/corpus" >"$bau/wiederholung.log" 2>&1; then
    cat "$bau/wiederholung.log" >&2
    echo "Fuzzing: eine gespeicherte Eingabe schlägt fehl (siehe oben)." >&2
    exit 1
fi

if [ -n "$sekunden" ]; then
    echo "Fuzzing: ${sekunden} s, zufälliger Startwert"
    umfang=(-max_total_time="$sekunden")
else
    echo "Fuzzing: 100000 Eingaben, fester Startwert"
    umfang=(-runs=100000 -seed=20261215)
fi
if ! "$programm" "${umfang[@]}" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -dict="$quelle/fuzz/datendatei.dict" \
    -artifact_prefix="$funde/" "$neu" "$quelle/fuzz/corpus" >"$bau/fuzzen.log" 2>&1; then
    tail -n 60 "$bau/fuzzen.log" >&2
    echo "Fuzzing: Fehler gefunden; die Eingabe liegt in $funde/ (Protokoll: $bau/fuzzen.log)." >&2
    exit 1
fi
grep -E '^stat::(number_of_executed_units|new_units_added)' "$bau/fuzzen.log" || true
echo "Fuzzing: nichts gefunden."
