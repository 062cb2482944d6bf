# What the whole-process comparisons share.

# `anfangen NAME PROGRAMM...`: checks that the programs and perf are there,
# then makes a new working folder $arbeit (removed at the end) the current
# one.
anfangen() {
    name=$1
    shift
    for programm in "$@"; do
        [ -x "$programm" ] || { echo "fehlt: $programm" >&2; exit 1; }
    done
    command -v perf >/dev/null || { echo "fehlt: perf (Debian: linux-perf)" >&2; exit 1; }
    arbeit=$(mktemp -d "${TMPDIR:-/tmp}/rimbel-vergleich-$name-XXXXXX")
    trap 'rm -rf "$arbeit"' EXIT INT TERM
    cd "$arbeit"
}

# The measuring loop: `messen NAME VORHER`
# runs `$rimbel --list` $runden times in the current folder, each time after
# the command VORHER (given the round's number; empty for none), and prints
# the medians of the wall time and of the CPU time (perf's task-clock,
# children included). Uses $arbeit for its files.
messen() {
    name=$1
    vorher=$2
    : >"$arbeit/zeiten"
    i=0
    while [ "$i" -lt "$runden" ]; do
        [ -z "$vorher" ] || "$vorher" "$i"
        perf stat -x ' ' -e task-clock,duration_time -o "$arbeit/stat" "$rimbel" --list >/dev/null
        awk '$3 == "task-clock" { cpu = $1 } $2 == "duration_time" || $3 == "duration_time" { wand = $1 / 1e6 }
             END { print wand, cpu }' "$arbeit/stat" >>"$arbeit/zeiten"
        i=$((i + 1))
    done
    mitte=$(((runden + 1) / 2))
    wand=$(awk '{ print $1 }' "$arbeit/zeiten" | sort -n | sed -n "${mitte}p")
    cpu=$(awk '{ print $2 }' "$arbeit/zeiten" | sort -n | sed -n "${mitte}p")
    printf "%-28s Wand %6s ms   CPU %6s ms\n" "$name" "$wand" "$cpu"
}
