#!/usr/bin/env bash
# Starts the real program on the demo ROM in a private X server, presses
# keys with xdotool, takes F12 screenshots and checks the sprite moved the
# way the keys said; then closes with Escape and checks the close wrote
# velnor.cfg and the battery save (the demo's boot counter).
# Usage: xvfb_smoke.sh VELNOR DEMO.GB PNG_PROBE
set -euo pipefail
# shellcheck source=xvfb_common.sh
. "$(dirname "$0")/xvfb_common.sh"

# Inside the X server: one run of the program in $WORK.
session() {
  cd "$WORK"
  rm -f "$FRAME_LOG"
  VELNOR_FRAME_LOG=$FRAME_LOG ./velnor demo.gb >velnor.out 2>&1 &
  pid=$!
  wid=$(find_window '^velnor - demo$')
  xdotool windowfocus --sync "$wid" || true
  # The demo sets up its screen with the LCD off for its first frames: the
  # first picture is taken once the title has been on screen a while.
  wait_frames 30
  if [ "${1:-}" = keys ]; then
    xdotool key F12
    wait_until test -s demo_0001.png
    xdotool keydown Right
    wait_frames 60 +16
    xdotool keyup Right
    wait_frames 4 -16
    xdotool key F12
    wait_until test -s demo_0002.png
  fi
  xdotool key Escape
  wait_exit "$pid"
}

if [ "${1:-}" = --session ]; then
  session "${2:-}"
  exit
fi

velnor=$1 rom=$2 probe=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program directory is the executable's: keep its files in $work.
cp "$velnor" "$work/velnor"
cp "$rom" "$work/demo.gb"
export WORK=$work
# No sound card here: SDL's silent driver keeps the real sound path (and
# its pacing) without the "no sound" message box.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
self=$(readlink -f "$0")

with_xvfb "$self" --session keys
cd "$work"
[ -s velnor.cfg ] || { echo "velnor.cfg was not written"; exit 1; }
head -c 15 velnor.cfg | grep -q '^#ROM Directory:' || { echo "bad velnor.cfg"; exit 1; }
[ -f save/demo.sav ] || { echo "no battery save"; exit 1; }

# A second run: the boot counter in battery RAM went up by one.
first=$(od -An -tu2 -j2 -N2 save/demo.sav | tr -d ' ')
with_xvfb "$self" --session
second=$(od -An -tu2 -j2 -N2 save/demo.sav | tr -d ' ')
[ "$second" -eq $((first + 1)) ] || { echo "boot counter $first then $second"; exit 1; }

if [ ! -f demo_0001.png ] || [ ! -f demo_0002.png ]; then
  echo "no screenshots: picture check skipped"
  exit 77
fi
read -r appeared ax ay vanished vx vy < <("$probe" demo_0001.png demo_0002.png)
echo "dark pixels appeared $appeared at x=$ax, vanished $vanished at x=$vx"
if ! { [ "$appeared" -gt 0 ] && [ "$ax" -gt "$vx" ]; }; then
  keep=${TMPDIR:-/tmp}/velnor-smoke-failed.$$
  mkdir -p "$keep" && cp demo_000?.png velnor.out frames.log "$keep"/ 2>/dev/null
  echo "the sprite did not move right (pictures kept in $keep)"
  exit 1
fi
echo "smoke test passed"
