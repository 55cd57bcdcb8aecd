#!/usr/bin/env bash
# RetroArch with the core shows after 600 frames what velnor-headless shows
# after 600 frames: a monochrome game, a Color game, and a Super GB game
# with its 256 x 224 border.
# Usage: retroarch_picture.sh CORE VELNOR_HEADLESS PNG_SAME GAMES_DIR
set -euo pipefail
. "$(dirname "$0")/retroarch_common.sh"
ra_enter "$@"
CORE=$1; HEADLESS=$2; PNG_SAME=$3; GAMES=$4
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# name, game, the core's system type and frame mixing, velnor-headless's
# options. --screenshot is the game picture as drawn, --screenshot-window
# what the window shows (mixed, with the border).
cases=(
  "mono   tobu.gb    auto off --screenshot"
  "color  ucity.gbc  auto off --screenshot"
  "mixed  ucity.gbc  auto on  --set mixFrames=1 --screenshot-window"
  "sgb    tobudx.gb  sgb  on  --system sgb --set mixFrames=1 --screenshot-window"
)
failed=0
for c in "${cases[@]}"; do
  read -r name game kind mix shot <<<"$c"  # shot: the rest, ending in the screenshot option
  [ -f "$GAMES/$game" ] || { echo "skip $name: no $GAMES/$game"; continue; }
  dir="$WORK/$name"
  ra_config "$dir"
  printf 'velnor_system_type = "%s"\nvelnor_mix_frames = "%s"\n' "$kind" "$mix" \
    >"$dir/config/retroarch-core-options.cfg"
  ra_run "$dir" ra "$GAMES/$game" --max-frames=600 --max-frames-ss \
    --max-frames-ss-path="$dir/retroarch.png"
  ra_check_addresses "$dir" ra
  # shellcheck disable=SC2086
  "$HEADLESS" --frames 600 $shot "$dir/headless.png" "$GAMES/$game"
  if "$PNG_SAME" "$dir/retroarch.png" "$dir/headless.png"; then
    echo "$name: same picture"
  else
    echo "$name: RetroArch's picture differs from velnor-headless's" >&2
    tail -n 30 "$dir/ra.log" >&2
    failed=1
  fi
done
exit $failed
