# Shared by the X server tests (sourced).

# The first window whose name matches; a search that races a window Qt is
# creating or destroying fails with BadWindow, so it is tried again.
find_window() {
  for _ in $(seq 100); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -n1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "no window named $1" >&2
  return 1
}
