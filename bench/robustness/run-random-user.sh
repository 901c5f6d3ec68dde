#!/bin/sh
# The random user for long: fresh seeds, many steps each, until one fails or
# the runs are done. A failure prints the seed and its steps (replay it with
# QUILLON_RANDOM_SEED and QUILLON_RANDOM_STEPS, as the test's header says).
#
#   bench/robustness/run-random-user.sh [BUILD_DIR] [RUNS] [STEPS]
#   (defaults: build, 10 runs, 20000 steps per run)
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$top/build"}
runs=${2:-10}
steps=${3:-20000}
binary="$build/tests/robustness/tst_randomuser"
[ -x "$binary" ] || { echo "no $binary: build first (scripts/build)" >&2; exit 2; }

export QT_QPA_PLATFORM=offscreen
run=1
while [ "$run" -le "$runs" ]; do
    seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
    echo "run $run of $runs: seed $seed, $steps steps"
    if ! QUILLON_RANDOM_SEED=$seed QUILLON_RANDOM_STEPS=$steps "$binary" -silent; then
        echo "seed $seed failed" >&2
        exit 1
    fi
    run=$((run + 1))
done
echo "$runs runs of $steps steps passed"
