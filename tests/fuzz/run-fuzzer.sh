#!/usr/bin/env bash
# Usage: run-fuzzer.sh FUZZER SEED_CORPUS SECONDS
# Runs one fuzzer from a copy of its seed corpus (the repository's corpus
# stays as committed). A crash, or an input that takes over 30 s, leaves its
# input in the working directory as crash-* or timeout-*: add it to the seed
# corpus as a regression case once fixed.
set -euo pipefail
fuzzer=$1 seeds=$2 seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
cp -r "$seeds"/. "$work/corpus/" 2>/dev/null || true
# The fuzzer's own status decides: with pipefail, "|| true" would replace it.
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 -artifact_prefix="$PWD/" "$work/corpus" \
    >"$work/log" 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
    grep -E 'stat::number_of_executed_units|Done' "$work/log" || true
else
    tail -n 80 "$work/log"  # the report and its stack
fi
exit "$status"
