#!/usr/bin/env bash
# Records what velnor-headless makes of every public test ROM of the
# conformance table, the acid2 pictures and the shared games, at two frame
# counts each: registers, hashes of the address space (peeked, not read
# through the bus) and of the RAM buffers, the serial text, the screenshot
# and the WAV. Two records of builds that must behave alike are compared
# with compare.sh.
#
#   tools/identity/record.sh BUILD OUT [extra velnor-headless options...]
#
# OUT gets one line per run in OUT/record.txt (sorted); the PNG and WAV
# files are kept beside it so a difference can be looked at.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:?build folder}"; out="${2:?output folder}"; shift 2
extra=("$@")
headless="$(cd "$build" && pwd)/velnor-headless"
shared="${VELNOR_SHARED:-$here/../shared}"
roms="$shared/testroms"; games="$shared/games"
[ -x "$headless" ] || { echo "no $headless" >&2; exit 2; }
[ -d "$roms" ] || { echo "no test ROMs at $roms" >&2; exit 2; }
mkdir -p "$out/files"
jobs="$out/jobs.txt"; : > "$jobs"

# rom | system | read | frames | ... : each ROM at its frame limit and at a
# third of it, so a difference that heals itself later is still seen.
grep -v '^#' "$here/tests/roms/expectations.txt" | while IFS='|' read -r rom system _ frames _; do
    rom="$(echo "$rom" | xargs -0 | sed 's/[[:space:]]*$//')"
    system="$(echo "$system" | tr -d ' ')"; frames="$(echo "$frames" | tr -d ' ')"
    [ -n "$rom" ] || continue
    printf '%s\t%s\t%s\t%s\n' "$roms/$rom" "$system" "$frames" "" >> "$jobs"
    printf '%s\t%s\t%s\t%s\n' "$roms/$rom" "$system" "$((frames / 3))" "" >> "$jobs"
done
for f in 200 600; do
    printf '%s\t%s\t%s\t%s\n' "$roms/acid2/dmg-acid2.gb" gb "$f" "" >> "$jobs"
    printf '%s\t%s\t%s\t%s\n' "$roms/acid2/dmg-acid2.gb" color "$f" "" >> "$jobs"
    printf '%s\t%s\t%s\t%s\n' "$roms/acid2/cgb-acid2.gbc" color "$f" "" >> "$jobs"
done
# The games, with a script that gets them past their title screens.
script="100:start,110:-,200:a,210:-,300:start,310:-,400:a,405:right,500:left+a,600:-,700:start,710:-,800:up+b,900:down,1000:-"
for game in tobu.gb tobudx.gb ucity.gbc; do
    for sys in auto gb; do
        for f in 700 2000; do
            printf '%s\t%s\t%s\t%s\n' "$games/$game" "$sys" "$f" "$script" >> "$jobs"
        done
    done
done

run_one() {
    local rom="$1" system="$2" frames="$3" script="$4"
    local rel="${rom#"$shared"/}"
    local name; name="$(printf '%s' "$rel" | tr ' ,()/' '_____')-$system-$frames"
    local png="$out/files/$name.png" wav="$out/files/$name.wav" txt
    local args=(--system "$system" --frames "$frames" --serial --regs --memory-hash
                --screenshot "$png" --wav "$wav")
    [ -n "$script" ] && args+=(--input "$script")
    txt="$("$headless" "${args[@]}" "${extra[@]}" "$rom" 2>/dev/null)" || true
    local serial regs mem
    regs="$(printf '%s\n' "$txt" | grep -a '^A=' | tail -1)"
    mem="$(printf '%s\n' "$txt" | grep -a '^space=' | tail -1)"
    serial="$(printf '%s' "$txt" | grep -av '^A=\|^space=' | sha256sum | cut -c1-16)"
    printf '%s %s %s | %s | %s | serial=%s png=%s wav=%s\n' \
        "$rel" "$system" "$frames" "$regs" "$mem" "$serial" \
        "$( [ -f "$png" ] && sha256sum < "$png" | cut -c1-16 || echo none)" \
        "$( [ -f "$wav" ] && sha256sum < "$wav" | cut -c1-16 || echo none)"
}
export -f run_one
export headless out shared
export extra_joined="${extra[*]:-}"
# shellcheck disable=SC2016
tr '\t' '\037' < "$jobs" | xargs -d '\n' -P "$(nproc)" -I{} bash -c '
    IFS=$'"'"'\037'"'"' read -r rom system frames script <<< "$1"
    extra=($extra_joined)
    run_one "$rom" "$system" "$frames" "$script"' _ {} | sort > "$out/record.txt"
rm -f "$jobs"
echo "$(wc -l < "$out/record.txt") runs recorded in $out/record.txt"
