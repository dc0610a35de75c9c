#!/usr/bin/env bash
# The real game's drawing time per frame, scene by scene, through the
# headless host's --render: the title, a tap on Play, the map with its
# first-visit introduction. Each frame size and thread count runs RUNS
# times; the table gives the median of the runs' medians and the slowest
# frame of all runs. Usage: bench/game_frames.sh [BINARY] [RUNS]
set -euo pipefail
binary=${1:-build/release/toytown}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '4.0 tap 160 227\n' >"$work/map.txt"
printf '%-10s %-8s %7s %-12s %10s %10s\n' frame threads runs scene median_ms slowest_ms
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
      grep "render: $scene:" "$work/lines" | sed -E 's/.*median ([0-9.]+) ms, slowest ([0-9.]+) ms/\1 \2/' |
        sort -n | awk -v f="$frame" -v t="$threads" -v s="$scene" '
          { m[NR] = $1; if ($2 > worst) worst = $2 }
          END { printf "%-10s %-8s %7d %-12s %10.3f %10.3f\n", f, t, NR, s, m[int((NR + 1) / 2)], worst }'
    done
  done
done
