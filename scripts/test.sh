#!/usr/bin/env bash
# Installs what is missing, builds everything under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail

quelle="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bau="$quelle/build/test"

"$quelle/scripts/abhaengigkeiten.sh"
if [ ! -f "$bau/build.ninja" ]; then
    # ccache, where it is installed, makes a build in a fresh clone quick.
    starter=()
    if command -v ccache >/dev/null; then
        starter=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$quelle" -B "$bau" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIMBEL_SANITIZE=ON "${starter[@]}"
fi
cmake --build "$bau"
# The fuzzer replays its kept inputs and searches for a minute; ctest comes
# last so that its summary closes the output.
"$quelle/scripts/fuzz.sh"
ctest --test-dir "$bau" --output-on-failure --timeout 900 -j "$(nproc)"
