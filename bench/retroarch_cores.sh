#!/usr/bin/env bash
# velnor's libretro core against the Debian peers' cores in the same
# RetroArch, and against velnor-headless (the cost of the front end):
# for each shared game, RUNS rounds, each round one run of every subject
# in turn (interleaved, so a change in the machine's load hits all alike),
# then the median wall time per subject.
#
#   RetroArch: retroarch -L CORE GAME --max-frames=FRAMES, null drivers
#              under Xvfb (as the tests run it), no strace, no options
#              file (every core on its defaults)
#   direct:    ../shared/tools/peer-bench/libretro_bench CORE GAME FRAMES
#              (the core alone, loaded with dlopen, no front end)
#   headless:  velnor-headless --frames FRAMES --bench GAME
#
# Peers: libretro-gambatte and libretro-mgba (apt) in
# /usr/lib/x86_64-linux-gnu/libretro/; a missing one is left out.
# Usage: bench/retroarch_cores.sh [BUILD] [FRAMES] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$root/build}" && pwd); FRAMES=${2:-20000}; RUNS=${3:-5}
. "$root/tests/libretro/retroarch_common.sh"
ra_enter "$@"
CORE=$BUILD/libretro/velnor_libretro.so
HEADLESS=$BUILD/velnor-headless
GAMES=$root/../shared/games
PEERS=/usr/lib/x86_64-linux-gnu/libretro
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

bench_c=$root/../shared/tools/peer-bench/libretro_bench.c
direct=
if [ -f "$bench_c" ] && gcc -O2 -o "$WORK/libretro_bench" "$bench_c" -ldl 2>"$WORK/gcc.log"; then
  direct=$WORK/libretro_bench
fi

cores=("velnor=$CORE")
for p in gambatte mgba; do
  [ -f "$PEERS/${p}_libretro.so" ] && cores+=("$p=$PEERS/${p}_libretro.so")
done

# One RetroArch configuration for all: the tests' (null drivers, every
# folder in WORK, online features off); -L names the core.
ra_config "$WORK/ra"

now() { date +%s.%N; }
# time_of CMD...: the wall time of CMD in seconds (its output dropped).
time_of() {
  local t0 t1
  t0=$(now)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f\n", b - a}'
}
median() { sort -g | awk '{v[NR] = $1} END {printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

results=$WORK/results
: >"$results"
for game in tobu.gb tobudx.gb ucity.gbc; do
  [ -f "$GAMES/$game" ] || { echo "skip $game: not in $GAMES"; continue; }
  for run in $(seq "$RUNS"); do
    for c in "${cores[@]}"; do
      name=${c%%=*} so=${c#*=}
      t=$(time_of retroarch -c "$WORK/ra/retroarch.cfg" -L "$so" "$GAMES/$game" --max-frames="$FRAMES")
      echo "$game retroarch $name $t" >>"$results"
      if [ -n "$direct" ]; then
        t=$(time_of "$direct" "$so" "$GAMES/$game" "$FRAMES")
        echo "$game direct $name $t" >>"$results"
      fi
    done
    t=$(time_of "$HEADLESS" --frames "$FRAMES" --bench "$GAMES/$game")
    echo "$game headless velnor $t" >>"$results"
  done
done

echo "wall seconds, median of $RUNS, $FRAMES frames (fps in brackets)"
printf '%-10s %-10s %-9s %9s\n' game how subject seconds
while read -r game how name; do
  m=$(awk -v g="$game" -v h="$how" -v n="$name" '$1 == g && $2 == h && $3 == n {print $4}' "$results" | median)
  awk -v g="$game" -v h="$how" -v n="$name" -v m="$m" -v f="$FRAMES" \
    'BEGIN {printf "%-10s %-10s %-9s %9s  (%.0f)\n", g, h, n, m, f / m}'
done < <(awk '{print $1, $2, $3}' "$results" | awk '!seen[$0]++')
