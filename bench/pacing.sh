#!/usr/bin/env bash
# Frame pacing of the desktop program under Xvfb: runs velnor on the demo
# ROM for SECONDS (default 20) with VELNOR_FRAME_LOG, then reports the
# start-up time, the frame rate, the frame-interval percentiles, the time a
# frame's own work takes and the CPU time used.
#   --reduce-cpu   with "Reduce CPU Usage" on
#   --sound-off    with "Sound On" off (no waiting on the sound device)
# Usage: bench/pacing.sh [BUILD] [SECONDS] [OPTIONS...]
set -euo pipefail
build=${1:-build} seconds=${2:-20}
shift 2 || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/app/velnor" "$work/velnor"
cp "$build/demo/demo.gb" "$work/demo.gb"
# Without a sound card, SDL's silent driver still runs the sound path.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

cat >"$work/run.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
cd "$1"
VELNOR_FRAME_LOG=frames.log ./velnor demo.gb >/dev/null 2>&1 &
pid=$!
wid=$(timeout 10 xdotool search --sync --name '^velnor - demo$' | head -n1)
xdotool windowfocus --sync "$wid" || true
start=$(awk '{print $14+$15}' /proc/$pid/stat)
sleep "$2"
end=$(awk '{print $14+$15}' /proc/$pid/stat)
echo "cpu_ticks $((end - start)) $(getconf CLK_TCK) $2" >cpu.txt
xdotool key Escape
wait "$pid" || true
INNER
chmod +x "$work/run.sh"

# A first short run writes velnor.cfg; the options are switched in it.
if [ $# -gt 0 ]; then
  xvfb-run -a -s "-screen 0 1024x768x24" "$work/run.sh" "$work" 1
  for option in "$@"; do
    case $option in
      --reduce-cpu) sed -z -i 's/#Reduce cpu usage:\n0/#Reduce cpu usage:\n1/' "$work/velnor.cfg" ;;
      --sound-off) sed -z -i 's/#Sound on:\n1/#Sound on:\n0/' "$work/velnor.cfg" ;;
      *) echo "unknown option $option" >&2; exit 2 ;;
    esac
  done
  echo "options: $*"
fi
xvfb-run -a -s "-screen 0 1024x768x24" "$work/run.sh" "$work" "$seconds"
read -r _ ticks hz secs <"$work/cpu.txt"

log=$work/frames.log
start=$(awk '$1 == "start" { print $2 }' "$log")
grep -v '^[a-z]' "$log" >"$work/all.log"
t0=$(head -n1 "$work/all.log" | cut -d' ' -f1)
# The demo's picture is complete by the end of its third frame (its set-up
# runs with the LCD off in the first).
third_end=$(sed -n 4p "$work/all.log" | cut -d' ' -f1)
awk -v s="$start" -v e="$third_end" 'BEGIN {
  printf "start-up: third frame done %.1f ms after entry\n", (e - s) / 1e6 }'
# Skip the first second (start-up), then rate and interval percentiles.
awk -v t0="$t0" '$1 - t0 >= 1e9' "$work/all.log" >"$work/steady.log"
frames=$(wc -l <"$work/steady.log")
first=$(head -n1 "$work/steady.log" | cut -d' ' -f1)
last=$(tail -n1 "$work/steady.log" | cut -d' ' -f1)
awk 'NR > 1 { printf "%.6f\n", ($1 - prev) / 1e6 } { prev = $1 }' "$work/steady.log" |
  sort -n >"$work/intervals.txt"
n=$(wc -l <"$work/intervals.txt")
pick() { sed -n "$(( ($1 * n + 99) / 100 ))p" "$work/intervals.txt"; }
work_ms=$(awk '{ printf "%.6f\n", $2 / 1e6 }' "$work/steady.log" | sort -n |
  sed -n "$(( (frames + 1) / 2 ))p")
awk -v f="$frames" -v a="$first" -v b="$last" -v med="$(pick 50)" -v p99="$(pick 99)" \
    -v max="$(tail -n1 "$work/intervals.txt")" -v w="$work_ms" -v ticks="$ticks" -v hz="$hz" \
    -v secs="$secs" 'BEGIN {
  fps = (f - 1) / ((b - a) / 1e9)
  printf "frames %d  fps %.4f (%+.3f%% from 59.7275)\n", f, fps, (fps / 59.7275 - 1) * 100
  printf "interval ms: median %.3f  p99 %.3f  max %.3f\n", med, p99, max
  printf "frame work ms (emulation, presentation, sound waits): median %.3f\n", w
  printf "cpu %.1f%% of one core\n", ticks / hz / secs * 100
}'
