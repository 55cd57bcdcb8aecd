#!/usr/bin/env bash
# The real program on the demo ROM in a private X server, ended the hard
# ways: SIGKILL a while after the game saved (the write-behind must have
# put the save on disk), and SIGTERM, SIGINT or SIGHUP at any moment (the
# program closes as its window would: exit 0, a whole battery file and
# velnor.cfg; with files it cannot write, exit 1 and the failures on
# standard error).
# Usage: kill_test.sh VELNOR DEMO.GB
set -euo pipefail
# shellcheck source=xvfb_common.sh
. "$(dirname "$0")/xvfb_common.sh"

# Inside the X server: one run in $WORK, ended by signal $1 after the keys.
session() {
  cd "$WORK"
  local sig=$1 presses=$2 wait=$3
  ./velnor demo.gb >velnor.out 2>&1 &
  pid=$!
  wid=$(find_window '^velnor - demo$')
  xdotool windowfocus --sync "$wid" || true
  # Held long enough for a loaded machine to run several frames in each.
  sleep 1
  for _ in $(seq "$presses"); do  # B: one more save each
    xdotool keydown x; sleep 0.25; xdotool keyup x; sleep 0.25
  done
  sleep "$wait"
  kill "-$sig" "$pid"
  status=0
  wait "$pid" || status=$?
  echo "$status" >status.txt
}

if [ "${1:-}" = --session ]; then
  session "$2" "$3" "$4"
  exit
fi

velnor=$1 rom=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$velnor" "$work/velnor"
cp "$rom" "$work/demo.gb"
export WORK=$work SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
self=$(readlink -f "$0")
run() { xvfb-run -a -s "-screen 0 1024x768x24" "$self" --session "$@"; }
counter() { od -An -tu2 -j"$1" -N2 "$work/save/demo.sav" | tr -d ' '; }
check() {  # boots saves
  local size; size=$(stat -c %s "$work/save/demo.sav" 2>/dev/null || echo 0)
  [ "$size" -eq 8192 ] || { echo "battery file of $size bytes"; exit 1; }
  [ "$(counter 2)" = "$1" ] && [ "$(counter 4)" = "$2" ] ||
    { echo "boots $(counter 2) saves $(counter 4), wanted $1 $2"; exit 1; }
}

# SIGKILL two seconds after three saves: nothing of the close ran, the
# write-behind had saved them. velnor.cfg is written only by a close.
run KILL 3 2
check 1 3
[ ! -e "$work/velnor.cfg" ] || { echo "velnor.cfg after SIGKILL"; exit 1; }
echo "SIGKILL after the saves: kept"

# SIGTERM right after a save, before the write-behind: the close writes it.
run TERM 1 0
[ "$(cat "$work/status.txt")" = 0 ] || { echo "SIGTERM: exit $(cat "$work/status.txt")"; exit 1; }
check 2 4
[ -s "$work/velnor.cfg" ] || { echo "no velnor.cfg after SIGTERM"; exit 1; }
echo "SIGTERM: exit 0, save and velnor.cfg written"

for sig in INT HUP; do
  rm -f "$work/velnor.cfg"
  run "$sig" 0 0
  [ "$(cat "$work/status.txt")" = 0 ] || { echo "SIG$sig: exit $(cat "$work/status.txt")"; exit 1; }
  [ -s "$work/velnor.cfg" ] || { echo "no velnor.cfg after SIG$sig"; exit 1; }
  [ "$(stat -c %s "$work/save/demo.sav")" -eq 8192 ] || { echo "SIG$sig: short save"; exit 1; }
  echo "SIG$sig: exit 0, save and velnor.cfg written"
done
[ "$(ls "$work/save")" = demo.sav ] || { echo "left in save/: $(ls "$work/save")"; exit 1; }

# SIGTERM with velnor.cfg and the battery file read-only: the writes fail,
# nobody could close a message box, so the failures go to standard error
# and the program ends (exit 1), the two files as they were.
chmod 444 "$work/velnor.cfg" "$work/save/demo.sav"
before=$(cat "$work/velnor.cfg" "$work/save/demo.sav" | cksum)
run TERM 0 0
[ "$(cat "$work/status.txt")" = 1 ] || { echo "SIGTERM, read-only files: exit $(cat "$work/status.txt")"; exit 1; }
grep -q "Writing save file failed!" "$work/velnor.out" &&
  grep -q "Writing config file failed!" "$work/velnor.out" ||
  { echo "failures not on standard error:"; cat "$work/velnor.out"; exit 1; }
[ "$(cat "$work/velnor.cfg" "$work/save/demo.sav" | cksum)" = "$before" ] ||
  { echo "a read-only file changed"; exit 1; }
chmod 644 "$work/velnor.cfg" "$work/save/demo.sav"
echo "SIGTERM with read-only files: exit 1, failures on standard error"
echo "kill test passed"
