#!/usr/bin/env bash
# Installs what is missing, builds rimbel (Release) and starts it in the
# current directory, where it keeps save.csv. Arguments are passed on.
set -euo pipefail

quelle="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bau="$quelle/build/release"

"$quelle/scripts/abhaengigkeiten.sh" --start >&2
if [ ! -f "$bau/build.ninja" ]; then
    cmake -S "$quelle" -B "$bau" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DRIMBEL_TESTS=OFF -DRIMBEL_BENCH=OFF >&2
fi
cmake --build "$bau" >&2
exec "$bau/app/rimbel" "$@"
