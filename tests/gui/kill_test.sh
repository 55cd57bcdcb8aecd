#!/usr/bin/env bash
# The real program on the demo ROM in a private X server, ended the hard
# ways: SIGKILL a while after the game saved (the write-behind must have
# put the save and velnor.cfg on disk), and SIGTERM, SIGINT or SIGHUP at any moment (the
# program closes as its window would: exit 0, a whole battery file and
# velnor.cfg; with files it cannot write, exit 1 and the failures on
# standard error). Every step waits for what it needs: the window, the
# frames that saw a key, the file on disk.
# Usage: kill_test.sh VELNOR DEMO.GB
set -euo pipefail
# shellcheck source=xvfb_common.sh
. "$(dirname "$0")/xvfb_common.sh"

counter() { od -An -tu2 -j"$1" -N2 "$WORK/save/demo.sav" 2>/dev/null | tr -d ' '; }
saved() { [ "$(counter 4)" = "$1" ]; }
config_written() { [ -s "$WORK/velnor.cfg" ]; }

# Inside the X server: one run in $WORK, ended by signal $1 after $2
# presses of B (one more save each); with $3, only once the battery file
# holds that many saves and velnor.cfg is on disk (the two are written
# behind on timers of their own, so neither tells of the other).
session() {
  cd "$WORK"
  local sig=$1 presses=$2 written=${3:-}
  rm -f "$FRAME_LOG"
  VELNOR_FRAME_LOG=$FRAME_LOG ./velnor demo.gb >velnor.out 2>&1 &
  pid=$!
  wid=$(find_window '^velnor - demo$')
  xdotool windowfocus --sync "$wid" || true
  wait_frames 4
  for _ in $(seq "$presses"); do press x 2; done
  [ -z "$written" ] || { wait_until saved "$written" && wait_until config_written; }
  kill "-$sig" "$pid"
  status=0
  wait_exit "$pid" || status=$?
  echo "$status" >status.txt
}

if [ "${1:-}" = --session ]; then
  session "$2" "$3" "${4:-}"
  exit
fi

velnor=$1 rom=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$velnor" "$work/velnor"
cp "$rom" "$work/demo.gb"
export WORK=$work SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
self=$(readlink -f "$0")
run() { with_xvfb "$self" --session "$@"; }
check() {  # boots saves
  local size; size=$(stat -c %s "$work/save/demo.sav" 2>/dev/null || echo 0)
  [ "$size" -eq 8192 ] || { echo "battery file of $size bytes"; exit 1; }
  [ "$(counter 2)" = "$1" ] && [ "$(counter 4)" = "$2" ] ||
    { echo "boots $(counter 2) saves $(counter 4), wanted $1 $2"; exit 1; }
}

# SIGKILL once the write-behind has put three saves on disk, and velnor.cfg
# (the recent-ROM list gained demo.gb): nothing of the close ran, and both
# are whole afterwards.
run KILL 3 3
check 1 3
[ -s "$work/velnor.cfg" ] || { echo "no velnor.cfg after SIGKILL"; exit 1; }
echo "SIGKILL after the saves: kept, and velnor.cfg"

# SIGTERM right after a save, before the write-behind: the close writes it.
rm -f "$work/velnor.cfg"
run TERM 1
[ "$(cat "$work/status.txt")" = 0 ] || { echo "SIGTERM: exit $(cat "$work/status.txt")"; cat "$work/velnor.out"; exit 1; }
check 2 4
[ -s "$work/velnor.cfg" ] || { echo "no velnor.cfg after SIGTERM"; exit 1; }
echo "SIGTERM: exit 0, save and velnor.cfg written"

for sig in INT HUP; do
  rm -f "$work/velnor.cfg"
  run "$sig" 0
  [ "$(cat "$work/status.txt")" = 0 ] || { echo "SIG$sig: exit $(cat "$work/status.txt")"; cat "$work/velnor.out"; exit 1; }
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
run TERM 0
[ "$(cat "$work/status.txt")" = 1 ] || { echo "SIGTERM, read-only files: exit $(cat "$work/status.txt")"; exit 1; }
grep -q "Writing save file failed!" "$work/velnor.out" &&
  grep -q "Writing config file failed!" "$work/velnor.out" ||
  { echo "failures not on standard error:"; cat "$work/velnor.out"; exit 1; }
[ "$(cat "$work/velnor.cfg" "$work/save/demo.sav" | cksum)" = "$before" ] ||
  { echo "a read-only file changed"; exit 1; }
chmod 644 "$work/velnor.cfg" "$work/save/demo.sav"
echo "SIGTERM with read-only files: exit 1, failures on standard error"
echo "kill test passed"
