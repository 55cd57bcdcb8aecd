#!/usr/bin/env bash
# The first click on a menu title opens the menu, also after the pointer
# has been over the running game's picture and a menu was closed before
# (by Escape or by a click outside it). Hovering a title with no menu
# open opens nothing: the game keeps running.
# Usage: xvfb_menu_click.sh VELNOR DEMO.GB
set -euo pipefail
# shellcheck source=xvfb_common.sh
. "$(dirname "$0")/xvfb_common.sh"

popups() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l; }
menu_open() { [ "$(popups)" -gt "$windows" ]; }
menu_closed() { [ "$(popups)" -le "$windows" ]; }

session() {
  cd "$WORK"
  VELNOR_FRAME_LOG=$FRAME_LOG ./velnor demo.gb >velnor.out 2>&1 &
  pid=$!
  wid=$(find_window '^velnor - demo$')
  xdotool windowfocus --sync "$wid" || true
  wait_frames 4
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  windows=$(popups)
  for close in Escape click Escape click; do
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
    wait_frames 4
    xdotool mousemove $((X + 15)) $((Y + 10))  # over "File"
    wait_frames 4
    xdotool click 1
    wait_until menu_open || { echo "the click on File opened no menu" >&2; return 1; }
    if [ "$close" = Escape ]; then
      xdotool key Escape
    else
      # Beside the window: the open menu covers much of the picture.
      xdotool mousemove $((X + WIDTH + 60)) $((Y + HEIGHT / 2)) click 1
    fi
    wait_until menu_closed
    wait_frames 4
  done
  xdotool key Escape
  wait_exit "$pid"
}

if [ "${1:-}" = --session ]; then
  session
  exit
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$1" "$work/velnor"
cp "$2" "$work/demo.gb"
export WORK=$work SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
with_xvfb "$(readlink -f "$0")" --session
echo "menu click test passed"
