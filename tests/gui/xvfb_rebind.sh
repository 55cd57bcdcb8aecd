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

session() {
  cd "$WORK"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/audio.raw" ./velnor demo.gb >velnor.out 2>&1 &
  pid=$!
  wid=$(find_window '^velnor - demo$')
  xdotool windowfocus --sync "$wid" || true
  sleep 0.5
  xdotool key alt+c; sleep 0.4; xdotool key 1
  did=$(find_window '^velnor - Controls:$')
  sleep 0.5
  # The A box has the focus; a key held across a 100 ms tick is taken.
  xdotool keydown k; sleep 0.4; xdotool keyup k; sleep 0.2
  eval "$(xdotool getwindowgeometry --shell "$did")"
  # OK sits in the bottom right corner of the dialog.
  xdotool mousemove $((X + WIDTH - 45)) $((Y + HEIGHT - 22)) click 1
  sleep 0.5
  xdotool windowfocus --sync "$wid" || true
  sleep 0.5
  a=$(stat -c %s audio.raw)
  xdotool keydown z; sleep 0.3; xdotool keyup z; sleep 1.2
  b=$(stat -c %s audio.raw)
  xdotool keydown k; sleep 0.3; xdotool keyup k; sleep 1.2
  c=$(stat -c %s audio.raw)
  xdotool key Escape
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  wait "$pid" || { echo "velnor exited with status $?" >&2; return 1; }
  echo "$a $b $c" >offsets
}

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
xvfb-run -a -s "-screen 0 1024x768x24" "$self" --session
cd "$work"
grep -a -A1 '^#Player 1 A button:' velnor.cfg | tail -n1 | grep -qx 37 ||
  { echo "velnor.cfg does not bind A to K (37)"; exit 1; }
read -r a b c <offsets
old=$(loudest audio.raw "$a" "$b")
new=$(loudest audio.raw "$b" "$c")
echo "loudest sample after Z: $old, after K: $new"
[ "$old" -lt 500 ] || { echo "Z still plays the tune"; exit 1; }
[ "$new" -ge 500 ] || { echo "K does not play the tune"; exit 1; }
echo "rebind test passed"
