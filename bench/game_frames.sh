#!/usr/bin/env bash
# The real game's drawing time per frame, scene by scene, through the
# headless host's --render: the title, a tap on Play, the map with its
# first-visit introduction. Each frame size and thread count runs RUNS
# times; the table gives the median of the runs' medians and the slowest
# frame of all runs, and the median of the runs' 90th percentiles. Usage: bench/game_frames.sh [BINARY] [RUNS]
set -euo pipefail
binary=${1:-build/release/toytown}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '4.0 tap 160 227\n' >"$work/map.txt"
printf '%-10s %-8s %5s %-12s %10s %10s %10s\n' frame threads runs scene median_ms p90_ms slowest_ms
for frame in 640x1136 1536x2048; do
  for threads in 1 2 4; do
    : >"$work/lines"
    for run in $(seq "$runs"); do
      "$binary" --render --render-threads "$threads" --frame "$frame" --seed 1 --seconds 12 \
        --input "$work/map.txt" --promotion-server http://127.0.0.1:9/ --data-dir "$work/data-$run" \
        2>&1 >/dev/null | grep '^render:' >>"$work/lines"
      rm -rf "$work/data-$run"
    done
    for scene in IntroScene ChooseScene; do
      grep "render: $scene:" "$work/lines" | sed -E 's/.*median ([0-9.]+) ms, 90th percentile ([0-9.]+) ms, slowest ([0-9.]+) ms/\1 \2 \3/' |
        awk -v f="$frame" -v t="$threads" -v s="$scene" '
          function middle(a, n,   i, j, x) {  # the median, by insertion sort
            for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j > 0 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
            return a[int((n + 1) / 2)]
          }
          { m[NR] = $1; p[NR] = $2; if ($3 > worst) worst = $3 }
          END { printf "%-10s %-8s %5d %-12s %10.3f %10.3f %10.3f\n", f, t, NR, s, middle(m, NR), middle(p, NR), worst }'
    done
  done
done
