# Shared by the X server tests (sourced). Every wait is for an event (a
# window, a frame, a file, a process end) with a ceiling of 60 s: a loaded
# machine is waited for, a hang still ends.
CEILING=${CEILING:-60}

# Polls until "$@" succeeds; fails after the ceiling.
wait_until() {
  local end=$((SECONDS + CEILING))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || { echo "waited ${CEILING} s in vain for: $*" >&2; return 1; }
    sleep 0.05
  done
}

# Runs "$@" in a private X server. Each server takes a display number of
# its own, spread by the process id over 100-899, rather than the lowest
# free one: a server that is shutting down unlinks its socket file after it
# has freed its number, so a new server that took the same number at that
# moment would be left without a socket its clients can reach. A number in
# use is skipped (the server ends at once). -displayfd writes the number
# once the server accepts clients. -noreset: by default the server resets
# when its last client leaves, and a client connecting during that reset
# (the next program of a test that killed the last one, or the program
# after the probe below) is refused. The server takes the cookie whatever
# number an entry names; the clients' file names the real one.
with_xvfb() {
  local dir status=0 display= xpid cookie attempt number
  dir=$(mktemp -d)
  cookie=$(mcookie)
  xauth -q -f "$dir/server" add :0 . "$cookie" 2>/dev/null
  for attempt in 0 1 2 3 4 5 6 7 8 9; do
    number=$((100 + ($$ * 7 + attempt * 131) % 800))
    rm -f "$dir/ready" "$dir/client"; mkfifo "$dir/ready"
    Xvfb ":$number" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset -auth "$dir/server" \
      3>"$dir/ready" 2>"$dir/xvfb.log" &
    xpid=$!
    display=
    read -r display <"$dir/ready" || true
    if [ -n "$display" ]; then
      xauth -q -f "$dir/client" add ":$display" . "$cookie" 2>/dev/null
      # A client of the test's own must get in before the test starts.
      CEILING=20 wait_until env DISPLAY=":$display" XAUTHORITY="$dir/client" \
        xdotool getdisplaygeometry >/dev/null 2>&1 && break
      echo "the X server :$display took no client; another one is started" >&2
      cat "$dir/xvfb.log" >&2
      kill "$xpid" 2>/dev/null || true
      display=
    fi
    wait "$xpid" 2>/dev/null || true
  done
  if [ -z "$display" ]; then
    echo "Xvfb did not start:" >&2; cat "$dir/xvfb.log" >&2
    rm -rf "$dir"; return 1
  fi
  DISPLAY=:$display XAUTHORITY=$dir/client "$@" || status=$?
  if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
    kill -0 "$xpid" 2>/dev/null || echo "the X server :$display had ended" >&2
    [ ! -s "$dir/xvfb.log" ] || { echo "the X server :$display said:" >&2; cat "$dir/xvfb.log" >&2; }
  fi
  kill "$xpid" 2>/dev/null || true
  wait "$xpid" 2>/dev/null || true
  rm -rf "$dir"
  return "$status"
}

window_named() { id=$(xdotool search --name "$1" 2>/dev/null | head -n1) && [ -n "$id" ]; }

# The first window whose name matches; a search that races a window Qt is
# creating or destroying fails with BadWindow, so it is tried again.
find_window() {
  local id=
  if ! wait_until window_named "$1"; then
    echo "no window named $1" >&2
    [ ! -s velnor.out ] || { echo "velnor said:" >&2; cat velnor.out >&2; }
    return 1
  fi
  echo "$id"
}

# The frame log (VELNOR_FRAME_LOG) of the program under test: after two
# header lines, one line per frame, "start duration buttons".
FRAME_LOG=${FRAME_LOG:-frames.log}

# Frames logged after line $1; with $2 = +BIT or -BIT only those with that
# button bit pressed or released.
count_frames() {
  awk -v from="$1" -v want="${2:-}" '
    NR > from && $1 ~ /^[0-9]+$/ && NF == 3 {
      if (want == "") { n++; next }
      bit = want < 0 ? -want : want
      on = int($3 / bit) % 2
      if ((want > 0) == (on == 1)) n++
    }
    END { print n + 0 }' "$FRAME_LOG" 2>/dev/null || echo 0
}
frames_at_least() { [ "$(count_frames "$2" "${3:-}")" -ge "$1" ]; }

# wait_frames N [+BIT|-BIT]: N more frames ran (with the button so).
wait_frames() {
  local mark; mark=$(wc -l <"$FRAME_LOG" 2>/dev/null || echo 0)
  wait_until frames_at_least "$1" "$mark" "${2:-}"
}

# press KEY BIT: KEY down until the game saw its button pressed in four
# frames, then up until it saw it released in four.
press() {
  xdotool keydown "$1"
  wait_frames 4 "+$2"
  xdotool keyup "$1"
  wait_frames 4 "-$2"
}

gone() { ! kill -0 "$1" 2>/dev/null; }

# Waits for process $1 to end and returns its status.
wait_exit() {
  wait_until gone "$1" || { kill -KILL "$1" 2>/dev/null; return 1; }
  local status=0
  wait "$1" || status=$?
  return "$status"
}
