#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer): fuzz_datendatei for the data file and the text
# rules, fuzz_import for address books and calendars, fuzz_abgleich for an
# item another program puts into the calendar folder. Each replays the inputs
# kept in its corpus (fuzz/corpus, fuzz/corpus_import, fuzz/corpus_abgleich)
# and then fuzzes for a bounded time. New inputs go to a temporary directory; an input that fails is
# written to build/fuzz/funde/ and belongs in the corpus once fixed.
#
# By default each run searches a fixed number of inputs from a fixed seed, so
# runs search about alike (random file names and memory addresses still steer
# the search a little) and a finding can be repeated with that seed.
# RIMBEL_FUZZ_SEKUNDEN=N searches anew for N seconds with a random seed
# instead, to look further than the fixed search does.
set -euo pipefail

quelle="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bau="$quelle/build/fuzz"
sekunden="${RIMBEL_FUZZ_SEKUNDEN:-}"

"$quelle/scripts/abhaengigkeiten.sh" clang libclang-rt-14-dev
if [ ! -f "$bau/build.ninja" ]; then
    cmake -S "$quelle/fuzz" -B "$bau" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$bau"

funde="$bau/funde"
mkdir -p "$funde"
# New inputs and the files each input is saved to, in memory where possible.
arbeit="$(mktemp -d /dev/shm/rimbel-fuzz-XXXXXX 2>/dev/null || mktemp -d)"
trap 'rm -rf "$arbeit"' EXIT
export TMPDIR="$arbeit"

# fuzzen ZIEL KORPUS EINGABEN [WEITERE OPTIONEN]: replays the kept inputs,
# then searches EINGABEN new ones from a fixed seed (or for the time set).
fuzzen() {
    local ziel="$1" korpus="$2" eingaben="$3"
    shift 3
    local programm="$bau/$ziel" neu="$arbeit/neu-$ziel" beschreibung umfang
    if [ -n "$sekunden" ]; then
        beschreibung="${sekunden} s, zufälliger Startwert"
        umfang=(-max_total_time="$sekunden")
    else
        beschreibung="$eingaben Eingaben, fester Startwert"
        umfang=(-runs="$eingaben" -seed=20261215)
    fi
    mkdir -p "$neu"
    echo "Fuzzing $ziel: gespeicherte Eingaben aus ${korpus#"$quelle"/}"
    if ! "$programm" -runs=0 -artifact_prefix="$funde/" "$korpus" >"$bau/$ziel-wiederholung.log" 2>&1; then
        cat "$bau/$ziel-wiederholung.log" >&2
        echo "Fuzzing $ziel: eine gespeicherte Eingabe schlägt fehl (siehe oben)." >&2
        exit 1
    fi
    if [ -z "$sekunden" ] && [ "$eingaben" -eq 0 ]; then
        echo "Fuzzing $ziel: die gespeicherten Eingaben bestehen."
        return
    fi
    echo "Fuzzing $ziel: $beschreibung"
    if ! "$programm" "${umfang[@]}" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "$@" \
        -artifact_prefix="$funde/" "$neu" "$korpus" >"$bau/$ziel.log" 2>&1; then
        tail -n 60 "$bau/$ziel.log" >&2
        echo "Fuzzing $ziel: Fehler gefunden; die Eingabe liegt in $funde/ (Protokoll: $bau/$ziel.log)." >&2
        exit 1
    fi
    grep -E '^stat::(number_of_executed_units|new_units_added)' "$bau/$ziel.log" || true
    echo "Fuzzing $ziel: nichts gefunden."
}

fuzzen fuzz_datendatei "$quelle/fuzz/corpus" 100000 -dict="$quelle/fuzz/datendatei.dict"
fuzzen fuzz_import "$quelle/fuzz/corpus_import" 100000
# Each input is mirrored twice in a real folder, whose etag waits for the file
# clock's tick: slow, and the search would depend on the clock. Its kept
# inputs are replayed; RIMBEL_FUZZ_SEKUNDEN searches further.
fuzzen fuzz_abgleich "$quelle/fuzz/corpus_abgleich" 0
