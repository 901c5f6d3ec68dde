#!/bin/sh
# Runs one fuzz target for CTest, keeping libFuzzer's own chatter in a log so
# that CI reads only a one-line verdict (and the log's end when it fails).
#
#   run-fuzzer.sh inputs BINARY NAME WORK FILE...
#       runs each FILE once (the seeds and every input that ever crashed)
#   run-fuzzer.sh fuzz BINARY NAME WORK SECONDS SEEDS [FLAG...]
#       fuzzes for SECONDS from the seeds and what earlier runs here found,
#       with any further libFuzzer flags
#
# The stack is held to 1 MB: a recursion that only a deep input can overflow
# in the 8 MB the tools really get overflows here within libFuzzer's
# input sizes, so the fuzzer sees it.
set -u
mode=$1 binary=$2 name=$3 work=$4
shift 4
ulimit -s 1024
mkdir -p "$work/corpus/$name" "$work/artifacts/$name"
log=$work/$name.$mode.log

case "$mode" in
inputs)
    "$binary" -runs=1 "$@" > "$log" 2>&1
    ;;
fuzz)
    seconds=$1 seeds=$2
    shift 2
    # New inputs go to the first folder, the work folder: the repository's
    # seeds stay as they are.
    "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$work/artifacts/$name/" "$@" \
        "$work/corpus/$name" "$seeds" > "$log" 2>&1
    ;;
*)
    echo "run-fuzzer.sh: unknown mode $mode" >&2
    exit 2
    ;;
esac
status=$?

if [ "$status" -eq 0 ]; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$name $mode: ${runs:-$#} inputs, no fault"
    exit 0
fi
tail -n 60 "$log"
echo "$name $mode: FAULT (exit status $status); full log: $log"
found=$(ls -t "$work/artifacts/$name" 2>/dev/null | head -n 1)
[ -n "$found" ] && echo "the input: $work/artifacts/$name/$found (mend the fault, then keep the input in fuzz/regressions/$name/)"
exit 1
