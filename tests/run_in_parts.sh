#!/usr/bin/env bash
# Runs one GoogleTest binary in parts that run side by side, one process a
# part: run_in_parts.sh <binary> <filter>... Each filter is a GoogleTest
# filter (patterns joined by ':'); a last part runs every case that no filter
# names. For binaries whose cases mostly wait on real time (live runs that
# wait for bars of a minute): run one after another they hold a ctest job
# for the sum of their waits, side by side for the longest part's.
# Each part's output follows the other's, whole, once all have ended; the
# run fails when a part fails or when a filter names no case.
set -u
binary=$1
shift
filters=("$@")
rest="-$(IFS=:; echo "${filters[*]}")"
filters+=("$rest")

outputs=$(mktemp -d)
trap 'rm -rf "$outputs"' EXIT
pids=()
# A ctest time-out ends this script: the parts end with it.
trap 'kill "${pids[@]}" 2>/dev/null; exit 1' TERM INT
for i in "${!filters[@]}"; do
  "$binary" "--gtest_filter=${filters[$i]}" >"$outputs/$i" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!filters[@]}"; do
  wait "${pids[$i]}" || status=1
  echo "=== part $((i + 1)) of ${#filters[@]}: --gtest_filter=${filters[$i]}"
  cat "$outputs/$i"
  # The last part may be empty when the filters name every case.
  if [ "$i" -lt "$((${#filters[@]} - 1))" ] && grep -q '^\[==========\] Running 0 tests' "$outputs/$i"; then
    echo "run_in_parts: the filter ${filters[$i]} names no case"
    status=1
  fi
done
exit $status
