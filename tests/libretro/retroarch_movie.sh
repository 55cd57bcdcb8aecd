#!/usr/bin/env bash
# A BSV movie recorded with RetroArch and played back by a second
# RetroArch ends on the same picture: the movie starts from the core's
# state, so the playback shows that the state and the run are exact.
# Usage: retroarch_movie.sh CORE PNG_SAME GAMES_DIR
set -euo pipefail
. "$(dirname "$0")/retroarch_common.sh"
ra_enter "$@"
CORE=$1; PNG_SAME=$2; GAMES=$3
WORK=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$WORK"' EXIT
game="$GAMES/tobudx.gb"
[ -f "$game" ] || { echo "skip: no $game"; exit 77; }

ra_config "$WORK/record"
ra_run "$WORK/record" record "$game" --bsvrecord="$WORK/movie.bsv" --max-frames=900 \
  --max-frames-ss --max-frames-ss-path="$WORK/recorded.png"
ra_check_addresses "$WORK/record" record
ra_config "$WORK/play"
ra_run "$WORK/play" play "$game" --bsvplay="$WORK/movie.bsv" --eof-exit --max-frames=900 \
  --max-frames-ss --max-frames-ss-path="$WORK/played.png"
ra_check_addresses "$WORK/play" play
grep -q "Starting movie playback" "$WORK/play/play.log"
"$PNG_SAME" "$WORK/recorded.png" "$WORK/played.png"
