#!/usr/bin/env bash
# Times the analyze command itself.
#
#   bench/analyze_frames.sh
#       Generated regular frames of about 3,000, 30,000 and 200,000 equations (load case 1), full and --summary:
#       wall time and peak memory of the process (GNU time), next to the in-process stages of
#       bench/cli_analyze_bench (kernel floor, analysis, document).
#
#   bench/analyze_frames.sh compare [--pairs N] [--core C] [--command analyze|buckling] [--summary] [--case N]
#           BEFORE AFTER PROJECT
#       Two builds of the program on one project (analyze, or the command named), in interleaved pairs (the order
#       alternates from pair to pair), each run pinned to core C (default 7) with its document sent to /dev/null.
#       First checks that both write the same bytes. Prints every run, then for each build the medians of wall,
#       user and system time, peak memory and page faults, and the ratio AFTER/BEFORE as the median of the pairs'
#       ratios with its quartiles and range. The load average is printed before and after the series.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

sweep() {
    local build="$root/build/release"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=ON \
        >/dev/null
    cmake --build "$build" -j 4 --target kestrelix-cli cli_analyze_bench
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT

    printf '%-10s %-8s %10s %12s %14s\n' equations detail wall_s peak_MiB document_MiB
    for size in "24 39" "49 203" "99 666"; do
        set -- $size
        local project="$work/frame_$1x$2.json"
        "$build/bench/cli_analyze_bench" --write-project="$project" --bays="$1" --storeys="$2"
        local equations=$((3 * ($1 + 1) * $2))
        for detail in full summary; do
            local flags=()
            [ "$detail" = summary ] && flags=(--summary)
            /usr/bin/time -f '%e %M' -o "$work/time" "$build/kestrelix-cli" analyze "$project" --case 1 \
                "${flags[@]}" --output "$work/out.json"
            local wall peak_kib
            read -r wall peak_kib <"$work/time"
            local bytes
            bytes=$(stat -c %s "$work/out.json")
            printf '%-10s %-8s %10s %12.1f %14.1f\n' "$equations" "$detail" "$wall" \
                "$(awk "BEGIN{print $peak_kib / 1024}")" "$(awk "BEGIN{print $bytes / 1048576}")"
        done
    done
    echo
    "$build/bench/cli_analyze_bench" --benchmark_min_time=1x 2>/dev/null || "$build/bench/cli_analyze_bench"
}

# One timed run: appends "label wall user system peak_kib major_faults minor_faults" to the file $4.
timed_run() {
    local label=$1 program=$2 time_file=$3 results=$4
    /usr/bin/time -f "$label %e %U %S %M %F %R" -o "$time_file" \
        taskset -c "$core" "$program" "$command" "$project" "${flags[@]}" >/dev/null
    cat "$time_file" >>"$results"
}

compare() {
    local pairs=15
    core=7
    command=analyze
    flags=()
    while [ $# -gt 3 ]; do
        case $1 in
            --pairs) pairs=$2; shift 2 ;;
            --core) core=$2; shift 2 ;;
            --command) command=$2; shift 2 ;;
            --summary) flags+=(--summary); shift ;;
            --case) flags+=(--case "$2"); shift 2 ;;
            *) echo "unknown option $1" >&2; exit 2 ;;
        esac
    done
    [ $# -eq 3 ] || { echo "usage: $0 compare [options] BEFORE AFTER PROJECT" >&2; exit 2; }
    local before=$1 after=$2
    project=$3
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT

    "$before" "$command" "$project" "${flags[@]}" >"$work/before.json"
    "$after" "$command" "$project" "${flags[@]}" >"$work/after.json"
    if ! cmp -s "$work/before.json" "$work/after.json"; then
        echo "the documents differ" >&2
        exit 1
    fi
    echo "document: $(stat -c %s "$work/before.json") bytes, the same from both"
    rm -f "$work/before.json" "$work/after.json"

    echo "$command $project ${flags[*]}; core $core; $pairs pairs"
    echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
    # One run of each first, uncounted: the files and libraries are then in the page cache for both.
    timed_run warmup "$before" "$work/time" "$work/warmup"
    timed_run warmup "$after" "$work/time" "$work/warmup"
    local results="$work/runs"
    : >"$results"
    for ((i = 1; i <= pairs; i++)); do
        if ((i % 2)); then
            timed_run before "$before" "$work/time" "$results"
            timed_run after "$after" "$work/time" "$results"
        else
            timed_run after "$after" "$work/time" "$results"
            timed_run before "$before" "$work/time" "$results"
        fi
    done
    echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "runs (build wall_s user_s system_s peak_KiB major_faults minor_faults):"
    sed 's/^/  /' "$results"
    # Medians by build, and the ratio of each pair: the n-th run of one build with the n-th of the other.
    awk '
        # The q-quantile (0 to 1) of values[1..n], interpolated between neighbours.
        function quantile(values, n, q,    sorted, i, j, t, at, lo) {
            for (i = 1; i <= n; i++) sorted[i] = values[i]
            for (i = 2; i <= n; i++) {
                t = sorted[i]
                for (j = i - 1; j >= 1 && sorted[j] > t; j--) sorted[j + 1] = sorted[j]
                sorted[j + 1] = t
            }
            at = 1 + q * (n - 1)
            lo = int(at)
            return lo >= n ? sorted[n] : sorted[lo] + (at - lo) * (sorted[lo + 1] - sorted[lo])
        }
        {
            k = ++runs[$1]
            for (f = 2; f <= 5; f++) value[$1, f, k] = $f
            value[$1, 6, k] = $6 + $7
        }
        END {
            n = runs["before"]
            printf "%-7s %8s %8s %8s %10s %8s\n", "median", "wall_s", "user_s", "sys_s", "peak_MiB", "faults"
            for (b = 0; b < 2; b++) {
                build = b ? "after" : "before"
                for (f = 2; f <= 6; f++) {
                    for (i = 1; i <= n; i++) column[i] = value[build, f, i]
                    median[f] = quantile(column, n, 0.5)
                }
                printf "%-7s %8.3f %8.3f %8.3f %10.1f %8d\n", build, median[2], median[3], median[4],
                    median[5] / 1024, median[6]
            }
            faster = 0
            for (i = 1; i <= n; i++) {
                ratio[i] = value["after", 2, i] / value["before", 2, i]
                if (ratio[i] < 1) faster++
            }
            printf "ratio after/before, median of %d pairs: %.3f (quartiles %.3f-%.3f, range %.3f-%.3f); " \
                "after faster in %d\n", n, quantile(ratio, n, 0.5), quantile(ratio, n, 0.25),
                quantile(ratio, n, 0.75), quantile(ratio, n, 0), quantile(ratio, n, 1), faster
        }' "$results"
}

case ${1:-} in
    compare) shift; compare "$@" ;;
    "") sweep ;;
    *) echo "usage: $0 [compare [options] BEFORE AFTER PROJECT]" >&2; exit 2 ;;
esac
