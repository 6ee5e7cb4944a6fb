#!/usr/bin/env bash
# Runs one GoogleTest binary in parts that run side by side, one process a
# part: run_in_parts.sh [--time-limit <seconds>] <binary> <filter>... Each
# filter is a GoogleTest filter (patterns joined by ':'); a last part runs
# every case that no filter names. For binaries whose cases mostly wait on
# real time (live runs that wait for bars of a minute): run one after another
# they hold a ctest job for the sum of their waits, side by side for the
# longest part's.
# Each part's output follows the other's, whole, once all have ended; the
# run fails when a part fails or when a filter names no case.
# A part still running after the time limit, or when this script is sent TERM
# or INT, is ended (TERM, then KILL after a few seconds); the output of every
# part so far is printed, with a line for each part that had not ended, and
# the run fails. ctest ends a test past its TIMEOUT with KILL, which nothing
# can catch: the limit is set below the test's TIMEOUT (cmake/testing.cmake),
# so that this script ends its parts, shows their output and removes its
# temporary folder itself.
set -u
limit=0
if [ "${1:-}" = "--time-limit" ]; then
  limit=$2
  shift 2
fi
binary=$1
shift
filters=("$@")
rest="-$(IFS=:; echo "${filters[*]}")"
filters+=("$rest")

outputs=$(mktemp -d)
pids=()
timer=""
declare -A part_of  # part index by process id
statuses=()         # exit status by part index; empty while it runs
trap '[ -n "$timer" ] && kill "$timer" 2>/dev/null; rm -rf "$outputs"' EXIT

# Ends the parts that still run: TERM, then KILL for those that outlive it.
end_parts() {
  local i pid left
  for i in "${!pids[@]}"; do
    [ -z "${statuses[$i]}" ] && kill -TERM "${pids[$i]}" 2>/dev/null
  done
  for ((tick = 0; tick < 50; tick++)); do
    left=0
    for i in "${!pids[@]}"; do
      [ -z "${statuses[$i]}" ] && kill -0 "${pids[$i]}" 2>/dev/null && left=1
    done
    [ "$left" = 0 ] && break
    sleep 0.1
  done
  for i in "${!pids[@]}"; do
    if [ -z "${statuses[$i]}" ]; then
      pid=${pids[$i]}
      kill -KILL "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
    fi
  done
}

# Prints each part's output; $1 says why the parts that had not ended ended.
report() {
  local i status=0
  for i in "${!filters[@]}"; do
    echo "=== part $((i + 1)) of ${#filters[@]}: --gtest_filter=${filters[$i]}"
    cat "$outputs/$i"
    if [ -z "${statuses[$i]}" ]; then
      echo
      echo "run_in_parts: part $((i + 1)) had not ended: $1"
      status=1
      continue
    fi
    [ "${statuses[$i]}" != 0 ] && status=1
    # The last part may be empty when the filters name every case.
    if [ "$i" -lt "$((${#filters[@]} - 1))" ] && grep -q '^\[==========\] Running 0 tests' "$outputs/$i"; then
      echo "run_in_parts: the filter ${filters[$i]} names no case"
      status=1
    fi
  done
  return $status
}

stop_on_signal() {
  end_parts
  report "this script was sent $1"
  exit 1
}
trap 'stop_on_signal TERM' TERM
trap 'stop_on_signal INT' INT

for i in "${!filters[@]}"; do
  "$binary" "--gtest_filter=${filters[$i]}" >"$outputs/$i" 2>&1 &
  pids+=($!)
  part_of[$!]=$i
  statuses+=("")
done
if [ "$limit" -gt 0 ]; then
  sleep "$limit" &
  timer=$!
fi

running=${#pids[@]}
while [ "$running" -gt 0 ]; do
  ended=""
  wait -n -p ended
  status=$?
  [ -z "$ended" ] && continue
  if [ "$ended" = "${timer}" ]; then
    timer=""
    end_parts
    report "still running after the time limit of $limit s"
    exit 1
  fi
  statuses[${part_of[$ended]}]=$status
  running=$((running - 1))
done
report ""
