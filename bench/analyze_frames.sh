#!/usr/bin/env bash
# Times the analyze command itself on generated regular frames of about 3,000, 30,000 and 200,000
# equations (load case 1), full and --summary: wall time and peak memory of the process (GNU time), next to the
# in-process stages of bench/cli_analyze_bench (kernel floor, analysis, document).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j 4 --target kestrelix-cli cli_analyze_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-10s %-8s %10s %12s %14s\n' equations detail wall_s peak_MiB document_MiB
for size in "24 39" "49 203" "99 666"; do
    set -- $size
    project="$work/frame_$1x$2.json"
    "$build/bench/cli_analyze_bench" --write-project="$project" --bays="$1" --storeys="$2"
    equations=$((3 * ($1 + 1) * $2))
    for detail in full summary; do
        flags=()
        [ "$detail" = summary ] && flags=(--summary)
        /usr/bin/time -f '%e %M' -o "$work/time" "$build/kestrelix-cli" analyze "$project" --case 1 "${flags[@]}" \
            --output "$work/out.json"
        read -r wall peak_kib <"$work/time"
        bytes=$(stat -c %s "$work/out.json")
        printf '%-10s %-8s %10s %12.1f %14.1f\n' "$equations" "$detail" "$wall" \
            "$(awk "BEGIN{print $peak_kib / 1024}")" "$(awk "BEGIN{print $bytes / 1048576}")"
    done
done
echo
"$build/bench/cli_analyze_bench" --benchmark_min_time=1x 2>/dev/null || "$build/bench/cli_analyze_bench"
