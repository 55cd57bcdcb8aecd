#!/usr/bin/env bash
# A fuzzing campaign over every target at once:
#
#   tests/fuzz/campaign.sh SECONDS
#
# Each target fuzzes its corpus of tests/fuzz/corpus for SECONDS in
# libFuzzer's fork mode (a crash, timeout or out-of-memory input is kept as
# an artifact and the run goes on); then what it found is merged with the
# corpus in the tree into a minimal set (libFuzzer -merge=1) that replaces
# the tree's generated inputs, while the named seed inputs stay as they are.
# At the end one line per target: executions, coverage (edges and features)
# of the corpus before and after, inputs and bytes before and after, and
# the artifacts found.
#
# Environment:
#   VELNOR_FUZZ_WORKERS  worker processes in all (default: the core count)
#   VELNOR_FUZZ_BUILD    the clang fuzz build folder (default: build-fuzz;
#                        configured and built when its fuzzers are missing)
#   VELNOR_FUZZ_TARGETS  the targets (default: rom zip config options state)
#   VELNOR_FUZZ_WORK     where runs, logs and artifacts go
#                        (default: BUILD/campaign)
set -euo pipefail

if [[ $# -ne 1 || ! $1 =~ ^[0-9]+$ || $1 -lt 1 ]]; then
    echo "usage: $0 SECONDS" >&2
    exit 2
fi
seconds=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VELNOR_FUZZ_BUILD:-$root/build-fuzz}
read -r -a targets <<<"${VELNOR_FUZZ_TARGETS:-rom zip config options state}"
workers=${VELNOR_FUZZ_WORKERS:-$(nproc)}
if [[ ! $workers =~ ^[0-9]+$ || $workers -lt 1 ]]; then
    echo "$0: VELNOR_FUZZ_WORKERS must be a positive number" >&2
    exit 2
fi
work=${VELNOR_FUZZ_WORK:-$build/campaign}

fuzzer() { echo "$build/tests/fuzz/velnor_fuzz_$1"; }

missing=()
for t in "${targets[@]}"; do
    [[ -d $root/tests/fuzz/corpus/$t ]] || { echo "$0: no corpus for target $t" >&2; exit 2; }
    [[ -x $(fuzzer "$t") ]] || missing+=("velnor_fuzz_$t")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    if [[ ! -f $build/CMakeCache.txt ]]; then
        CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DVELNOR_FUZZ=ON -DVELNOR_GUI=OFF \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$build" -j "$workers" --target "${missing[@]}" >/dev/null
fi

# Workers per target: an equal share, the rest to the first targets (the
# slow ones: ROMs and ZIPs run machines). With fewer workers than targets
# the targets take turns in groups, sharing the time.
count=${#targets[@]}
declare -A jobs
group=$count
if [[ $workers -lt $count ]]; then
    group=$workers
fi
for i in "${!targets[@]}"; do
    if [[ $workers -ge $count ]]; then
        jobs[${targets[$i]}]=$((workers / count + (i < workers % count ? 1 : 0)))
    else
        jobs[${targets[$i]}]=1
    fi
done
rounds=$(((count + group - 1) / group))
slice=$((seconds / rounds))
[[ $slice -ge 1 ]] || slice=1

rm -rf "$work"
mkdir -p "$work"

# Coverage of a folder of inputs: "edges features" from libFuzzer's INITED
# line (0 0 for an empty folder).
coverage() {
    local t=$1 dir=$2 log=$3
    "$(fuzzer "$t")" -runs=0 -timeout=60 -rss_limit_mb=4096 "$dir" >"$log" 2>&1 || true
    sed -n 's/.*INITED cov: \([0-9]*\) ft: \([0-9]*\).*/\1 \2/p' "$log" | tail -1 | grep . ||
        echo "0 0"
}

files_of() { find "$1" -maxdepth 1 -type f | wc -l; }
bytes_of() { find "$1" -maxdepth 1 -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}'; }

declare -A before_files before_bytes before_cov
for t in "${targets[@]}"; do
    corpus=$root/tests/fuzz/corpus/$t
    before_files[$t]=$(files_of "$corpus")
    before_bytes[$t]=$(bytes_of "$corpus")
    before_cov[$t]=$(coverage "$t" "$corpus" "$work/$t-before.log")
done

run_target() {
    local t=$1 dir=$work/$t
    mkdir -p "$dir/new" "$dir/artifacts"
    # The new inputs go to the first folder; the tree's corpus is only read.
    (cd "$dir" && "$(fuzzer "$t")" -fork="${jobs[$t]}" -ignore_crashes=1 -ignore_timeouts=1 \
        -ignore_ooms=1 -timeout=30 -rss_limit_mb=2048 -max_total_time="$slice" \
        -artifact_prefix="$dir/artifacts/" "$dir/new" "$root/tests/fuzz/corpus/$t" \
        >"$dir/fuzz.log" 2>&1) || true
}

echo "campaign: ${targets[*]} for $seconds s, $workers workers in all" \
     "($(for t in "${targets[@]}"; do printf '%s:%s ' "$t" "${jobs[$t]}"; done| sed 's/ $//'))"
for ((r = 0; r < rounds; ++r)); do
    pids=()
    for t in "${targets[@]:r*group:group}"; do
        run_target "$t" &
        pids+=($!)
    done
    wait "${pids[@]}"
done

# Merge: the tree's inputs and the new ones into one minimal set; named
# seeds stay, generated inputs are named fuzz-<sha1> after their bytes.
merge_target() {
    local t=$1 dir=$work/$t corpus=$root/tests/fuzz/corpus/$t f sum
    local -A seed
    mkdir -p "$dir/merged" "$dir/generated"
    for f in "$corpus"/*; do
        [[ -f $f ]] || continue
        if [[ $(basename "$f") == fuzz-* ]]; then
            cp "$f" "$dir/generated/"
        else
            cp "$f" "$dir/merged/"
            seed[$(sha1sum <"$f" | cut -c1-40)]=1
        fi
    done
    # Starting from the seeds, only inputs that add coverage are taken in.
    "$(fuzzer "$t")" -merge=1 -timeout=60 -rss_limit_mb=4096 \
        -merge_control_file="$dir/merge.control" "$dir/merged" "$dir/generated" "$dir/new" \
        >"$dir/merge.log" 2>&1 || { echo "$0: merging $t failed (see $dir/merge.log)" >&2; return 1; }
    rm -f "$corpus"/fuzz-*
    for f in "$dir/merged"/*; do
        [[ -f $f ]] || continue
        sum=$(sha1sum <"$f" | cut -c1-40)
        [[ -n ${seed[$sum]:-} ]] || cp "$f" "$corpus/fuzz-$sum"
    done
}

for t in "${targets[@]}"; do
    merge_target "$t"
done

printf '%-8s %12s %10s %21s %21s %18s %s\n' target executions exec/s "cov ft before" \
    "cov ft after" "inputs before/after" "bytes before/after, artifacts"
for t in "${targets[@]}"; do
    dir=$work/$t corpus=$root/tests/fuzz/corpus/$t
    # Fork mode's status lines start with the executions so far.
    execs=$(sed -n 's/^#\([0-9]*\):* *\(cov\|DONE\|pulse\|NEW\|REDUCE\|INITED\).*/\1/p' \
        "$dir/fuzz.log" | tail -1)
    execs=${execs:-0}
    after=$(coverage "$t" "$corpus" "$work/$t-after.log")
    artifacts=$(find "$dir/artifacts" -type f | wc -l)
    printf '%-8s %12s %10s %21s %21s %18s %s\n' "$t" "$execs" "$((execs / slice))" \
        "${before_cov[$t]}" "$after" "${before_files[$t]}/$(files_of "$corpus")" \
        "${before_bytes[$t]}/$(bytes_of "$corpus"), $artifacts"
done
echo "logs and artifacts: $work"
