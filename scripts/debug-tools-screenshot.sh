#!/usr/bin/env bash
# The README's picture of the Debug menu's windows: the demo ROM after 120
# frames, drawn in a real X server (Xvfb).
#
#   scripts/debug-tools-screenshot.sh [BUILD] [OUT.png]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
out="$(realpath -m "${2:-$here/data/debug-tools.png}")"
shot="$build/tools/debug_shot/velnor-debug-shot"
[ -x "$shot" ] || { echo "no $shot: build first (make)" >&2; exit 2; }
xvfb-run -a -s "-screen 0 1920x1200x24" "$shot" "$build/demo/demo.gb" 120 "$out"
echo "$out"
