#!/usr/bin/env bash
# cmake --install puts the core and its info file where Debian's RetroArch
# looks (lib/x86_64-linux-gnu/libretro, share/libretro/info, here under a
# temporary prefix), and RetroArch pointed at those two folders finds the
# core by its short name, as `retroarch -L velnor GAME` does.
# Usage: retroarch_install.sh BUILD_DIR LIBRETRO_DIR INFO_DIR GAMES_DIR [files-only]
set -euo pipefail
BUILD=$1; LIBDIR=$2; INFODIR=$3; GAMES=$4; MODE=${5:-}
if [ "$MODE" != files-only ]; then
  . "$(dirname "$0")/retroarch_common.sh"
  ra_enter "$@"
fi
WORK=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$WORK"' EXIT
prefix="$WORK/prefix"

# The core's component alone (a plain cmake --install puts it there too):
# the test needs only the core built.
cmake --install "$BUILD" --prefix "$prefix" --component libretro >"$WORK/install.log"
core="$prefix/$LIBDIR/velnor_libretro.so"
info="$prefix/$INFODIR/velnor_libretro.info"
for f in "$core" "$info"; do
  [ -f "$f" ] || { echo "not installed: $f" >&2; cat "$WORK/install.log" >&2; exit 1; }
done
cmp -s "$info" "$(dirname "$0")/../../libretro/velnor_libretro.info" ||
  { echo "the installed info file is not the tree's" >&2; exit 1; }
echo "installed: $core and $info"
[ "$MODE" = files-only ] && exit 0

game="$GAMES/tobu.gb"
[ -f "$game" ] || { echo "skip the RetroArch run: no $game"; exit 77; }
export RA_CORE=velnor
dir="$WORK/ra"
ra_config "$dir"
sed -i -e "s|^libretro_directory = .*|libretro_directory = \"$prefix/$LIBDIR\"|" \
       -e "s|^libretro_info_path = .*|libretro_info_path = \"$prefix/$INFODIR\"|" "$dir/retroarch.cfg"
ra_run "$dir" ra "$game" --max-frames=60 --max-frames-ss \
  --max-frames-ss-path="$dir/shot.png"
ra_check_addresses "$dir" ra
grep -q "$core" "$dir/ra.log" ||
  { echo "RetroArch did not load $core:" >&2; tail -n 30 "$dir/ra.log" >&2; exit 1; }
[ -s "$dir/shot.png" ] || { echo "the core ran no frames" >&2; tail -n 30 "$dir/ra.log" >&2; exit 1; }
echo "RetroArch found the core by name and ran it"
