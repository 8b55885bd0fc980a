#!/bin/bash
# The program's start after a new build beside a plain start, on a generated database: from launch
# until the main window is on the screen (a headless X server), the new build made by giving the
# executable a new file time (the stamp the start-up check compares). Target: within 3 times a plain
# start (medians).
#   bench/data/bench_start.sh build/bin/tarvelstat FOLDER [RUNS]
# FOLDER holds baze/fiskal.db (made by bench_data or bench_book); it is copied, never changed.
set -eu
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
program=$(realpath "$1")
source=$2
runs=${3:-5}
work=$(mktemp -d /tmp/tarvel-start-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/baze"
cp "$program" "$work/tarvelstat"
cp "$source/baze/fiskal.db" "$work/baze/"
[ -f "$source/Postavke.ini" ] && cp "$source/Postavke.ini" "$work/"

# Seconds from launch until the main window is visible.
start() {
    local begin end pid
    begin=$(date +%s.%N)
    "$work/tarvelstat" >/dev/null 2>&1 &
    pid=$!
    timeout 300 xdotool search --sync --onlyvisible --name "Evidencija" >/dev/null 2>&1 || {
        echo "the main window did not appear" >&2
        exit 2
    }
    end=$(date +%s.%N)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    sleep 0.5 # the single-copy guard lets go
    awk -v b="$begin" -v e="$end" 'BEGIN { printf "%.3f\n", e - b }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

stamp=$(($(date +%s) - 100000))
touch -d "@$stamp" "$work/tarvelstat"
start >/dev/null # the first start of this build: its check (and any rebuild) before measuring
plain=() newbuild=()
for ((i = 1; i <= runs; ++i)); do
    plain+=("$(start)")
    stamp=$((stamp + 10)) # the stamp keeps two seconds; each run is a new build
    touch -d "@$stamp" "$work/tarvelstat"
    newbuild+=("$(start)")
done
p=$(printf '%s\n' "${plain[@]}" | median)
n=$(printf '%s\n' "${newbuild[@]}" | median)
printf '%-58s %10.2f s    (%s)\n' "plain start, median of $runs" "$p" "${plain[*]}"
printf '%-58s %10.2f s    (%s)\n' "start after a new build, median of $runs" "$n" "${newbuild[*]}"
ratio=$(awk -v n="$n" -v p="$p" 'BEGIN { printf "%.2f", n / p }')
if awk -v r="$ratio" 'BEGIN { exit !(r < 3) }'; then
    printf '%-58s %10s x   (target < 3 x)  ok\n' "    new build / plain start" "$ratio"
else
    printf '%-58s %10s x   (target < 3 x)  MISSED\n' "    new build / plain start" "$ratio"
    exit 1
fi
