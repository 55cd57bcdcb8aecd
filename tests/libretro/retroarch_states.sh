#!/usr/bin/env bash
# RetroArch's rewind and run-ahead through the core's states: with the
# rewind buffer on, RetroArch saves a state every frame, and the run still
# ends on velnor-headless's picture; with one frame of run-ahead it saves
# and loads a state every frame and shows the frame after, which must be
# velnor-headless's picture one frame later.
# Usage: retroarch_states.sh CORE VELNOR_HEADLESS PNG_SAME GAMES_DIR
set -euo pipefail
. "$(dirname "$0")/retroarch_common.sh"
ra_enter "$@"
CORE=$1; HEADLESS=$2; PNG_SAME=$3; GAMES=$4
WORK=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$WORK"' EXIT
game="$GAMES/ucity.gbc"
[ -f "$game" ] || { echo "skip: no $game"; exit 77; }

# A frame N from 600 on whose picture differs from frame N + 1's, so that
# a picture one frame early or late is told apart.
shot() { "$HEADLESS" --frames "$1" --set mixFrames=0 --screenshot "$WORK/h$1.png" "$game"; }
n=
shot 600
for f in $(seq 601 700); do
  shot "$f"
  if ! "$PNG_SAME" "$WORK/h$((f - 1)).png" "$WORK/h$f.png" >/dev/null 2>&1; then n=$((f - 1)); break; fi
done
[ -n "$n" ] || { echo "frames 600-700 of $game all look alike" >&2; exit 1; }
echo "frame $n differs from frame $((n + 1))"

failed=0
# name, the frame whose picture RetroArch must end on, config lines
cases=(
  "rewind   $n        rewind_enable=true rewind_granularity=1"
  "runahead $((n + 1)) run_ahead_enabled=true run_ahead_frames=1 run_ahead_secondary_instance=false"
)
for c in "${cases[@]}"; do
  read -r name want settings <<<"$c"
  lines=()
  for s in $settings; do lines+=("${s%%=*} = \"${s#*=}\""); done
  dir="$WORK/$name"
  ra_config "$dir" "${lines[@]}"
  printf 'velnor_mix_frames = "off"\n' >"$dir/config/retroarch-core-options.cfg"
  ra_run "$dir" ra "$game" --max-frames="$n" --max-frames-ss --max-frames-ss-path="$dir/shot.png"
  ra_check_addresses "$dir" ra
  [ -f "$WORK/h$want.png" ] || shot "$want"
  if "$PNG_SAME" "$dir/shot.png" "$WORK/h$want.png"; then
    echo "$name: the picture of frame $want"
  else
    echo "$name: RetroArch's picture is not velnor-headless's of frame $want" >&2
    tail -n 30 "$dir/ra.log" >&2
    failed=1
  fi
done
[ "$failed" = 0 ] && grep -q "Initializing rewind buffer" "$WORK/rewind/ra.log" ||
  { echo "RetroArch started no rewind buffer" >&2; failed=1; }
exit $failed
