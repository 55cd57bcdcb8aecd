#!/usr/bin/env bash
# Netplay between two RetroArch processes on 127.0.0.1: the client joins
# (the host's log says so), then the game runs 3,000 frames on the client
# with the host checking every 30th frame, and neither side reports a
# desync.
# Usage: retroarch_netplay.sh CORE GAMES_DIR
set -euo pipefail
. "$(dirname "$0")/retroarch_common.sh"
ra_enter "$@"
CORE=$1; GAMES=$2
WORK=$(mktemp -d)
host_pid=
cleanup() {
  [ -n "$host_pid" ] && ra_stop "$WORK/host" host
  [ -n "${KEEP:-}" ] || rm -rf "$WORK"
}
trap cleanup EXIT
game="$GAMES/tobu.gb"
[ -f "$game" ] || { echo "skip: no $game"; exit 77; }
# A port of our own: another test may host on the default one.
port=$(( 20000 + $$ % 20000 ))

ra_config "$WORK/host"
ra_config "$WORK/client"
ra_run "$WORK/host" host "$game" --host --port="$port" --check-frames=30 --nick=host &
host_pid=$!
# wait_log FILE TEXT [PID]: until RetroArch's log says TEXT (60 s at most,
# and only while PID, the host by default, runs).
wait_log() {
  local pid=${3:-$host_pid}
  for _ in $(seq 600); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q "$2" "$1" 2>/dev/null && return 0
  echo "no \"$2\" in $1" >&2
  tail -n 20 "$1" >&2 || true
  return 1
}
# The host listens once it has joined its own game.
wait_log "$WORK/host/host.log" "You have joined as player 1"
ra_run "$WORK/client" client "$game" --connect=127.0.0.1 --port="$port" --nick=client \
  --check-frames=30 --max-frames=3300 &
client_pid=$!
# The client counts its frames from its start; the join takes its first
# few, so 3,300 leave more than 3,000 played together.
wait_log "$WORK/host/host.log" "client has joined as player 2"
# The host may say so before the client's own log does.
wait_log "$WORK/client/client.log" "You have joined as player 2" "$client_pid"
wait "$client_pid"
ra_stop "$WORK/host" host
wait "$host_pid" 2>/dev/null || true
host_pid=
for side in host client; do
  ra_check_addresses "$WORK/$side" "$side"
  if grep -i -E "desync|CRCs mismatch" "$WORK/$side/$side.log"; then
    echo "netplay: the $side reported a desync" >&2
    exit 1
  fi
done
echo "netplay: 3,000 frames in step"
