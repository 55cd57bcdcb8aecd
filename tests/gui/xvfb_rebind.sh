#!/usr/bin/env bash
# Rebinds the A button to the K key through the Controls 1 dialog in a
# private X server with xdotool, then plays the demo with it: Z (A before)
# leaves the tune silent, K starts it. Sound goes to SDL's disk driver so
# the test can listen; velnor.cfg must hold the new key afterwards.
# Usage: xvfb_rebind.sh VELNOR DEMO.GB
set -euo pipefail

# Loudest sample (16-bit little-endian) of FILE between byte offsets.
loudest() {
  od -An -v -td2 -w2 -j "$2" -N "$(($3 - $2))" "$1" |
    awk 'BEGIN { m = 0 } { v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { print m }'
}

# shellcheck source=xvfb_common.sh
. "$(dirname "$0")/xvfb_common.sh"

visible_windows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l; }
more_windows_than() { [ "$(visible_windows)" -gt "$1" ]; }
binds_a_to_k() { grep -a -A1 '^#Player 1 A button:' velnor.cfg 2>/dev/null | tail -n1 | grep -qx 37; }
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }

session() {
  cd "$WORK"
  rm -f "$FRAME_LOG"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/audio.raw" VELNOR_FRAME_LOG=$FRAME_LOG \
    ./velnor demo.gb >velnor.out 2>&1 &
  pid=$!
  wid=$(find_window '^velnor - demo$')
  xdotool windowfocus --sync "$wid" || true
  wait_frames 4
  local before; before=$(visible_windows)
  xdotool key alt+c
  wait_until more_windows_than "$before"  # the Controls menu is up
  xdotool key 1
  did=$(find_window '^velnor - Controls:$')
  xdotool windowfocus --sync "$did" || true
  # The A box has the focus; a key held across a 100 ms tick is taken,
  # and velnor.cfg is written behind the change.
  xdotool keydown k
  wait_until binds_a_to_k
  xdotool keyup k
  eval "$(xdotool getwindowgeometry --shell "$did")"
  # OK sits in the bottom right corner of the dialog.
  xdotool mousemove $((X + WIDTH - 45)) $((Y + HEIGHT - 22)) click 1
  wait_until gone_window "$did"
  xdotool windowfocus --sync "$wid" || true
  wait_frames 4
  # Sound reaches the disk driver about a turn of the ring (10 frames)
  # after its frame: 60 frames after a key cover what it started.
  a=$(size_of audio.raw)
  xdotool keydown z
  wait_frames 4
  xdotool keyup z
  wait_frames 60
  b=$(size_of audio.raw)
  press k 1
  wait_frames 60
  c=$(size_of audio.raw)
  xdotool key Escape
  wait_exit "$pid" || { echo "velnor exited with status $?" >&2; return 1; }
  echo "$a $b $c" >offsets
}
gone_window() { ! xdotool getwindowname "$1" >/dev/null 2>&1 || ! xdotool search --onlyvisible --name '^velnor - Controls:$' >/dev/null 2>&1; }

if [ "${1:-}" = --session ]; then
  session
  exit
fi

velnor=$1 rom=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$velnor" "$work/velnor"
cp "$rom" "$work/demo.gb"
export WORK=$work
self=$(readlink -f "$0")
with_xvfb "$self" --session
cd "$work"
binds_a_to_k ||
  { echo "velnor.cfg does not bind A to K (37)"; exit 1; }
read -r a b c <offsets
old=$(loudest audio.raw "$a" "$b")
new=$(loudest audio.raw "$b" "$c")
echo "loudest sample after Z: $old, after K: $new"
[ "$old" -lt 500 ] || { echo "Z still plays the tune"; exit 1; }
[ "$new" -ge 500 ] || { echo "K does not play the tune"; exit 1; }
echo "rebind test passed"
