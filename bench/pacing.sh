#!/usr/bin/env bash
# Frame pacing of the desktop program under Xvfb: runs velnor on a ROM (the
# demo ROM unless --rom says otherwise) for SECONDS (default 20) with
# VELNOR_FRAME_LOG, then reports the start-up time, the frame rate, the
# frame-interval percentiles (of the frames' starts, and of their ends: when
# each picture goes to the window), the time a frame's own work takes and the
# CPU time used.
#   --reduce-cpu     with "Reduce CPU Usage" on
#   --sound-off      with "Sound On" off (no waiting on the sound device)
#   --rewind-off     with Options > Rewind off (no states kept)
#   --rom FILE       run FILE instead of the demo ROM
#   --press-b SECS   press B every SECS seconds (the demo then adds one to
#                    its battery RAM counter: the game saves repeatedly)
#   --fast-forward N fast forward at N times (2, 3, 4, 8; 0 unlimited),
#                    switched on with Tab once the window shows; the rate
#                    is then measured from the third second
# Usage: bench/pacing.sh [BUILD] [SECONDS] [OPTIONS...]
set -euo pipefail
build=${1:-build} seconds=${2:-20}
shift 2 || true
rom=$build/demo/demo.gb press=0 config=() fast= options=()
while [ $# -gt 0 ]; do
  case $1 in
    --rom) rom=$2; shift 2 ;;
    --press-b) press=$2; shift 2 ;;
    --fast-forward) fast=$2; shift 2 ;;
    --rewind-off) options+=("rewind=0"); shift ;;
    --reduce-cpu|--sound-off) config+=("$1"); shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/app/velnor" "$work/velnor"
name=$(basename "$rom"); name=${name%.*}
cp "$rom" "$work/$name.${rom##*.}"
export ROM_FILE="$name.${rom##*.}" ROM_NAME=$name PRESS_B=$press TAB=${fast:+1}
# Without a sound card, SDL's silent driver still runs the sound path.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

cat >"$work/run.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
cd "$1"
VELNOR_FRAME_LOG=frames.log ./velnor "$ROM_FILE" >/dev/null 2>&1 &
pid=$!
wid=$(timeout 10 xdotool search --sync --name "^velnor - $ROM_NAME\$" | head -n1)
xdotool windowfocus --sync "$wid" || true
if [ -n "$TAB" ]; then xdotool key Tab; fi
start=$(awk '{print $14+$15}' /proc/$pid/stat)
if [ "$PRESS_B" != 0 ]; then
  # B is X in the default key bindings.
  end_at=$(( $(date +%s%N) + ${2%.*} * 1000000000 ))
  while [ "$(date +%s%N)" -lt "$end_at" ]; do
    xdotool keydown x; sleep 0.05; xdotool keyup x; sleep "$PRESS_B"
  done
else
  sleep "$2"
fi
end=$(awk '{print $14+$15}' /proc/$pid/stat)
echo "cpu_ticks $((end - start)) $(getconf CLK_TCK) $2" >cpu.txt
xdotool key Escape
wait "$pid" || true
INNER
chmod +x "$work/run.sh"

# A first short run writes velnor.cfg; the options are switched in it.
if [ ${#config[@]} -gt 0 ]; then
  PRESS_B=0 xvfb-run -a -s "-screen 0 1024x768x24" "$work/run.sh" "$work" 1
  for option in "${config[@]}"; do
    case $option in
      --reduce-cpu) sed -z -i 's/#Reduce cpu usage:\n0/#Reduce cpu usage:\n1/' "$work/velnor.cfg" ;;
      --sound-off) sed -z -i 's/#Sound on:\n1/#Sound on:\n0/' "$work/velnor.cfg" ;;
      *) echo "unknown option $option" >&2; exit 2 ;;
    esac
  done
  echo "options: ${config[*]}"
fi
if [ "$press" != 0 ]; then echo "B pressed every $press s"; fi
skip=1000000000
if [ -n "$fast" ]; then options+=("fast-forward-speed=$fast"); fi
if [ ${#options[@]} -gt 0 ]; then
  printf '%s\n' "${options[@]}" >"$work/velnor-options.cfg"
  echo "options file: ${options[*]}"
fi
if [ -n "$fast" ]; then
  echo "fast forward ${fast}x (Tab)"
  skip=2000000000
fi
xvfb-run -a -s "-screen 0 1024x768x24" "$work/run.sh" "$work" "$seconds"
read -r _ ticks hz secs <"$work/cpu.txt"
if [ -f "$work/save/$name.sav" ]; then
  echo "battery file: $(stat -c %s "$work/save/$name.sav") bytes, B counter $(od -An -tu2 -j4 -N2 "$work/save/$name.sav" | tr -d ' ')"
fi

log=$work/frames.log
start=$(awk '$1 == "start" { print $2 }' "$log")
grep -v '^[a-z]' "$log" >"$work/all.log"
t0=$(head -n1 "$work/all.log" | cut -d' ' -f1)
# The demo's picture is complete by the end of its third frame (its set-up
# runs with the LCD off in the first).
third_end=$(sed -n 4p "$work/all.log" | cut -d' ' -f1)
awk -v s="$start" -v e="$third_end" 'BEGIN {
  printf "start-up: third frame done %.1f ms after entry\n", (e - s) / 1e6 }'
# Skip the first second (start-up; two with fast forward), then rate and
# interval percentiles.
awk -v t0="$t0" -v skip="$skip" '$1 - t0 >= skip' "$work/all.log" >"$work/steady.log"
frames=$(wc -l <"$work/steady.log")
first=$(head -n1 "$work/steady.log" | cut -d' ' -f1)
last=$(tail -n1 "$work/steady.log" | cut -d' ' -f1)
awk 'NR > 1 { printf "%.6f\n", ($1 - prev) / 1e6 } { prev = $1 }' "$work/steady.log" |
  sort -n >"$work/intervals.txt"
n=$(wc -l <"$work/intervals.txt")
pick() { sed -n "$(( ($1 * n + 99) / 100 ))p" "${2:-$work/intervals.txt}"; }
# Frame ends (start + work): when each picture went to the window.
awk 'NR > 1 { printf "%.6f\n", ($1 + $2 - prev) / 1e6 } { prev = $1 + $2 }' "$work/steady.log" |
  sort -n >"$work/ends.txt"
work_ms=$(awk '{ printf "%.6f\n", $2 / 1e6 }' "$work/steady.log" | sort -n |
  sed -n "$(( (frames + 1) / 2 ))p")
awk -v f="$frames" -v a="$first" -v b="$last" -v med="$(pick 50)" -v p99="$(pick 99)" \
    -v max="$(tail -n1 "$work/intervals.txt")" -v w="$work_ms" -v ticks="$ticks" -v hz="$hz" \
    -v emed="$(pick 50 "$work/ends.txt")" -v ep99="$(pick 99 "$work/ends.txt")" -v emax="$(tail -n1 "$work/ends.txt")" \
    -v secs="$secs" 'BEGIN {
  fps = (f - 1) / ((b - a) / 1e9)
  printf "frames %d  fps %.4f (%+.3f%% from 59.7275, %.3f times it)\n", f, fps, (fps / 59.7275 - 1) * 100, fps / 59.7275
  printf "interval ms: median %.3f  p99 %.3f  max %.3f\n", med, p99, max
  printf "frame-end interval ms: median %.3f  p99 %.3f  max %.3f\n", emed, ep99, emax
  printf "frame work ms (emulation, presentation, sound waits): median %.3f\n", w
  printf "cpu %.1f%% of one core\n", ticks / hz / secs * 100
}'
